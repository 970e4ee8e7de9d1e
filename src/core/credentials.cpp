#include "core/credentials.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "platform/textfile.h"

namespace velmora {

namespace {

// Marker of the hashed form. What follows it is the Base64 text of the
// Argon2id string (which itself holds commas and "$").
constexpr std::string_view kHashMarker = "#A2ID#";
// Start of a protected value's bytes.
constexpr std::string_view kProtectMagic = "VMC1";

// Modest cost: names files may hold many employees' passwords.
constexpr unsigned long long kOpsLimit = 2;
constexpr size_t kMemLimit = 8u * 1024u * 1024u;

void ensureSodium() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
    });
}

struct Alphabet {
    char encode[64];
    signed char decode[256];
    Alphabet() {
        const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 256; ++i) decode[i] = -1;
        for (int i = 0; i < 64; ++i) {
            encode[i] = a[i];
            decode[static_cast<unsigned char>(a[i])] = static_cast<signed char>(i);
        }
    }
};

const Alphabet& alphabet() {
    static const Alphabet a;  // built at first use, kept for the run
    return a;
}

bool readKeyFile(const std::string& path, std::array<unsigned char, crypto_secretbox_KEYBYTES>& key) {
    std::string bytes;
    if (!ReadFileBytes(path, bytes)) return false;
    if (bytes.size() != key.size()) return false;
    std::copy(bytes.begin(), bytes.end(), key.begin());
    return true;
}

// The installation's key, created on first use (mode 0600).
std::optional<std::array<unsigned char, crypto_secretbox_KEYBYTES>> installationKey(bool create) {
    ensureSodium();
    std::array<unsigned char, crypto_secretbox_KEYBYTES> key{};
    std::string path = CredentialKeyPath();
    if (readKeyFile(path, key)) return key;
    if (!create) return std::nullopt;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    ::chmod(std::filesystem::path(path).parent_path().c_str(), 0700);
    randombytes_buf(key.data(), key.size());
    // The key appears under its name only when complete: it is written to a
    // private temporary file and linked into place, so a process starting at
    // the same moment never reads a half-written key, and of two processes
    // creating it at once the first link wins and the other reads that key.
    std::string temp = path + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return std::nullopt;
    bool ok = ::fchmod(fd, 0600) == 0 &&
              ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
    ::close(fd);
    int linked = ok ? ::link(temp.c_str(), path.c_str()) : -1;
    const int linkErrno = errno;
    ::unlink(temp.c_str());
    if (linked != 0) {
        if (ok && linkErrno == EEXIST && readKeyFile(path, key)) return key;
        return std::nullopt;
    }
    return key;
}

std::optional<std::string> unprotect(const std::string& bytes) {
    const std::size_t header = kProtectMagic.size() + crypto_secretbox_NONCEBYTES;
    if (bytes.size() < header + crypto_secretbox_MACBYTES) return std::nullopt;
    if (bytes.compare(0, kProtectMagic.size(), kProtectMagic) != 0) return std::nullopt;
    auto key = installationKey(false);
    if (!key) return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(bytes.data() + kProtectMagic.size());
    const auto* cipher = reinterpret_cast<const unsigned char*>(bytes.data() + header);
    std::size_t cipherLen = bytes.size() - header;
    std::string plain(cipherLen - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), cipher, cipherLen, nonce,
                                   key->data()) != 0)
        return std::nullopt;
    return plain;
}

}  // namespace

std::string CredentialKeyPath() {
    std::string base;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) {
        base = x;
    } else if (const char* h = std::getenv("HOME"); h && *h) {
        base = std::string(h) + "/.config";
    } else {
        base = "/tmp";
    }
    return base + "/velmora/credential.key";
}

bool IsHashedPassword(std::string_view held) {
    if (held.substr(0, kHashMarker.size()) != kHashMarker) return false;
    const std::string_view text = held.substr(kHashMarker.size());
    const std::string str = Base64Decode(text, false);
    // Only the exact Base64 text of an Argon2id string.
    return !str.empty() && str.size() < crypto_pwhash_STRBYTES && Base64Encode(str) == text &&
           str.rfind("$argon2id$", 0) == 0 && str.find('\0') == std::string::npos;
}

std::string StorePassword(const std::string& held) {
    if (held.empty() || IsHashedPassword(held)) return held;
    return HashTypedPassword(held);
}

std::string HashTypedPassword(const std::string& typed) {
    if (typed.empty()) return typed;
    ensureSodium();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, typed.data(), typed.size(), kOpsLimit, kMemLimit, crypto_pwhash_ALG_ARGON2ID13) !=
        0)
        throw std::runtime_error("password hashing ran out of memory");
    return std::string(kHashMarker) + Base64Encode(out);
}

bool PasswordMatches(const std::string& typed, const std::string& held) {
    if (IsHashedPassword(held)) {
        ensureSodium();
        std::string str = Base64Decode(std::string_view(held).substr(kHashMarker.size()), false);
        if (str.empty() || str.size() >= crypto_pwhash_STRBYTES) return false;
        return crypto_pwhash_str_verify(str.c_str(), typed.data(), typed.size()) == 0;
    }
    if (held.size() != typed.size()) return false;
    if (held.empty()) return true;
    ensureSodium();
    return sodium_memcmp(held.data(), typed.data(), held.size()) == 0;
}

std::string Base64Encode(std::string_view bytes) {
    const auto& a = alphabet();
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                     static_cast<unsigned char>(bytes[i + 2]);
        out += a.encode[(v >> 18) & 63];
        out += a.encode[(v >> 12) & 63];
        out += a.encode[(v >> 6) & 63];
        out += a.encode[v & 63];
    }
    std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += a.encode[(v >> 18) & 63];
        out += a.encode[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += a.encode[(v >> 18) & 63];
        out += a.encode[(v >> 12) & 63];
        out += a.encode[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string Base64Decode(std::string_view text, bool filter) {
    if (text.empty()) return {};
    const auto& a = alphabet();
    std::string t = Trim(text);
    if (filter) {
        std::string kept;
        for (char c : t)
            if (a.decode[static_cast<unsigned char>(c)] >= 0 || c == '=') kept += c;
        t = kept;
    }
    std::string out;
    std::size_t groups = t.size() / 4;
    for (std::size_t g = 0; g < groups; ++g) {
        unsigned v = 0;
        for (int k = 0; k < 4; ++k) {
            signed char d = a.decode[static_cast<unsigned char>(t[g * 4 + k])];
            v = (v << 6) | static_cast<unsigned>(d < 0 ? 0 : d);  // "=" and strays give no bits
        }
        out += static_cast<char>((v >> 16) & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
        out += static_cast<char>(v & 0xFF);
    }
    std::size_t used = groups * 4;
    if (used >= 1 && t[used - 1] == '=') {
        out.pop_back();
        if (used >= 2 && t[used - 2] == '=') out.pop_back();
    }
    return out;
}

std::string EncodeCredential(const std::string& value) {
    if (value.empty()) return {};
    auto key = installationKey(true);
    if (!key) throw std::runtime_error("the credential key " + CredentialKeyPath() + " cannot be created");
    unsigned char nonce[crypto_secretbox_NONCEBYTES];
    randombytes_buf(nonce, sizeof nonce);
    std::string cipher(value.size() + crypto_secretbox_MACBYTES, '\0');
    crypto_secretbox_easy(reinterpret_cast<unsigned char*>(cipher.data()),
                          reinterpret_cast<const unsigned char*>(value.data()), value.size(), nonce, key->data());
    std::string bytes(kProtectMagic);
    bytes.append(reinterpret_cast<const char*>(nonce), sizeof nonce);
    bytes += cipher;
    return "<" + Base64Encode(bytes) + ">";
}

std::string DecodeCredential(const std::string& stored) {
    if (stored.size() >= 3 && stored.front() == '<' && stored.back() == '>') {
        std::string bytes = Base64Decode(stored, true);
        if (auto plain = unprotect(bytes)) return *plain;
        return DecodeLineBytes(bytes);
    }
    return stored;
}

std::string StripPlainMarker(const std::string& value) {
    if (value.size() >= 3 && value.front() == '(' && value.back() == ')') return value.substr(1, value.size() - 2);
    return value;
}

}  // namespace velmora
