/*
 * Checks how passwords are hashed and matched, how credential values are protected with a key
 * file, and the Base64 coding beneath both. The Base64 cases need no setup; the others run on a
 * fixture that points XDG_CONFIG_HOME at a temporary directory, so the key is created there and
 * not in the user's own configuration. Passwords go one way, through hashing and then matching,
 * while credentials must come back unchanged from encoding and decoding. The last case forks
 * processes that share one such directory.
 */
#include "core/credentials.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_dir.h"

using namespace velmora;

namespace {

// Each case gets its own key location.
class Credentials : public ::testing::Test {
protected:
    void SetUp() override {
        // The text is copied because the pointer from getenv may no longer be valid after the
        // setenv below.
        if (const char* x = std::getenv("XDG_CONFIG_HOME")) saved = x, had = true;
        setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    }
    void TearDown() override {
        if (had)
            setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    // GoogleTest builds a new fixture object for each test, so this directory exists before SetUp
    // and outlives TearDown.
    vtest::TempDir dir;
    std::string saved;
    // Tells a variable that was unset from one set to an empty string, which saved alone cannot
    // do.
    bool had = false;
};

TEST(Base64, EncodeDecodeAndFilter) {
    EXPECT_EQ(Base64Encode(""), "");
    EXPECT_EQ(Base64Encode("f"), "Zg==");
    EXPECT_EQ(Base64Encode("fo"), "Zm8=");
    EXPECT_EQ(Base64Encode("foo"), "Zm9v");
    EXPECT_EQ(Base64Encode("foobar"), "Zm9vYmFy");
    EXPECT_EQ(Base64Decode("Zm9vYmFy", false), "foobar");
    EXPECT_EQ(Base64Decode("Zg==", false), "f");
    EXPECT_EQ(Base64Decode("Zm8=", false), "fo");
    EXPECT_EQ(Base64Decode("  Zm9v  ", false), "foo");
    // With the second argument true, characters outside the Base64 alphabet are dropped first:
    // brackets, space, newline and comma go, leaving Zm9vYmFy.
    EXPECT_EQ(Base64Decode("<Zm 9v\nYm,Fy>", true), "foobar");
    EXPECT_EQ(Base64Decode("Zm9vYm", false), "foo");  // incomplete group ignored
    EXPECT_EQ(Base64Decode("", true), "");
    std::string all;
    // Covers zero bytes and bytes above 127. 256 is 85 groups of three plus one byte, so the
    // padded ending is exercised too.
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    EXPECT_EQ(Base64Decode(Base64Encode(all), true), all);
}

TEST_F(Credentials, PasswordsAsTypedAndHashed) {
    EXPECT_TRUE(PasswordMatches("", ""));
    EXPECT_FALSE(PasswordMatches("x", ""));
    EXPECT_TRUE(PasswordMatches("Secret", "Secret"));
    EXPECT_FALSE(PasswordMatches("secret", "Secret"));
    EXPECT_FALSE(PasswordMatches("Secre", "Secret"));

    EXPECT_EQ(StorePassword(""), "");
    std::string hashed = StorePassword("Pa55, word");
    EXPECT_TRUE(IsHashedPassword(hashed));
    EXPECT_EQ(hashed.find(','), std::string::npos);
    EXPECT_EQ(hashed.find(' '), std::string::npos);
    EXPECT_EQ(hashed.find("Pa55"), std::string::npos);
    EXPECT_TRUE(PasswordMatches("Pa55, word", hashed));
    // The only difference is the case of the first letter, so matching against a hash is as
    // case-sensitive as matching plain text.
    EXPECT_FALSE(PasswordMatches("pa55, word", hashed));
    EXPECT_FALSE(PasswordMatches("", hashed));
    // Already hashed: written unchanged, no second hashing.
    EXPECT_EQ(StorePassword(hashed), hashed);
    // Salted: the same password hashes differently each time.
    EXPECT_NE(StorePassword("Pa55, word"), hashed);
    // A damaged hash grants nothing.
    EXPECT_FALSE(PasswordMatches("Pa55, word", hashed.substr(0, hashed.size() - 4)));
}

TEST_F(Credentials, TypedTextIsAlwaysHashedEvenWhenItLooksLikeAHash) {
    // Text with the marker that is no hash of ours is a password as typed:
    // it matches itself and is hashed when written.
    const std::string hashed = StorePassword("real");
    // Near misses: the marker with too little after it, a real hash with one extra character, and
    // a well-formed string of the argon2i variant.
    for (std::string lookalike : {std::string("#A2ID#x"), std::string("#A2ID#"), std::string("#A2ID#JGFy"),
                                  hashed + "=",
                                  "#A2ID#" + Base64Encode("$argon2i$v=19$m=8,t=2,p=1$c2FsdHNhbHQ$aGFzaGhhc2g")}) {
        SCOPED_TRACE(lookalike);
        EXPECT_FALSE(IsHashedPassword(lookalike));
        EXPECT_TRUE(PasswordMatches(lookalike, lookalike));
        const std::string stored = StorePassword(lookalike);
        EXPECT_TRUE(IsHashedPassword(stored));
        EXPECT_TRUE(PasswordMatches(lookalike, stored));
    }
    // Just typed, even the exact text of a stored hash is hashed: the
    // holder of that text gets in with it, the holder of "real" does not.
    const std::string typed = HashTypedPassword(hashed);
    EXPECT_NE(typed, hashed);
    EXPECT_TRUE(PasswordMatches(hashed, typed));
    EXPECT_FALSE(PasswordMatches("real", typed));
    EXPECT_EQ(HashTypedPassword(""), "") << "no password stays none";
    const std::string marker = HashTypedPassword("#A2ID#x");
    EXPECT_TRUE(PasswordMatches("#A2ID#x", marker));
    EXPECT_EQ(StorePassword(marker), marker) << "a well-formed hash is written as it is";
}

TEST_F(Credentials, ProtectedValuesRoundTripUnderTheInstallationKey) {
    for (std::string v : {"a", "ab", "(plain secret)", "mail pässword", "x,y`z"}) {
        std::string stored = EncodeCredential(v);
        // An assertion that stops the test, since front and back are undefined on an empty string.
        // Three is the two brackets plus at least one character.
        ASSERT_GE(stored.size(), 3u);
        EXPECT_EQ(stored.front(), '<');
        EXPECT_EQ(stored.back(), '>');
        // One or two letters could turn up in the encoded text by chance, so "a" and "ab" skip
        // this check.
        if (v.size() > 4) { EXPECT_EQ(stored.find(v), std::string::npos); }
        EXPECT_EQ(DecodeCredential(stored), v);
    }
    EXPECT_EQ(EncodeCredential(""), "");
    auto key = std::filesystem::path(CredentialKeyPath());
    ASSERT_TRUE(std::filesystem::exists(key));
    // Exactly mode 0600: the mask keeps the nine permission bits, and any group or other access
    // fails the comparison.
    EXPECT_EQ(std::filesystem::status(key).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(Credentials, OlderFormsAreStillRead) {
    EXPECT_EQ(DecodeCredential(""), "");
    EXPECT_EQ(DecodeCredential("(secret)"), "(secret)");
    EXPECT_EQ(DecodeCredential("a"), "a");
    EXPECT_EQ(DecodeCredential("ab"), "ab");
    EXPECT_EQ(DecodeCredential("<" + Base64Encode("plain text") + ">"), "plain text");
    EXPECT_EQ(DecodeCredential("< cGxh aW4= >"), "plain");
    // With nothing between the brackets the text is returned as it stands, not as an empty value.
    EXPECT_EQ(DecodeCredential("<>"), "<>");
    // DecodeCredential leaves the parentheses on, so removing them is a separate step. It needs
    // both of them and something in between.
    EXPECT_EQ(StripPlainMarker("(secret)"), "secret");
    EXPECT_EQ(StripPlainMarker("()"), "()");
    EXPECT_EQ(StripPlainMarker("(x"), "(x");
}

TEST_F(Credentials, TamperedOrForeignValuesAreReadAsBytes) {
    std::string stored = EncodeCredential("secret");
    // Filtering drops the angle brackets, so the stored text can be passed in whole.
    std::string bytes = Base64Decode(stored, true);
    // Flips the lowest bit of the last byte, for example 0x41 to 0x40, the smallest possible
    // change.
    bytes.back() ^= 1;
    std::string tampered = "<" + Base64Encode(bytes) + ">";
    EXPECT_NE(DecodeCredential(tampered), "secret");
    EXPECT_EQ(DecodeCredential(tampered).find("secret"), std::string::npos);

    // Another installation's key: the value does not decode to the secret.
    vtest::TempDir other;
    // Works only if the key is looked up again after the variable changes; one key kept for the
    // whole process would still decode the value here.
    setenv("XDG_CONFIG_HOME", other.path().c_str(), 1);
    EXPECT_NE(DecodeCredential(stored), "secret");
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    EXPECT_EQ(DecodeCredential(stored), "secret");
}

TEST_F(Credentials, ProcessesCreatingTheKeyAtOnceAllUseOne) {
    constexpr int kProcesses = 12;
    std::vector<pid_t> kids;
    for (int k = 0; k < kProcesses; ++k) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Exit codes: 0 for success, 1 for an exception, 2 for a value that did not survive
            // its own round trip.
            int code = 0;
            try {
                std::string value = "secret-" + std::to_string(k);
                std::string stored = EncodeCredential(value);
                if (DecodeCredential(stored) != value) code = 2;
                // The temporary stream is closed at the end of this statement, which matters
                // because _exit runs no destructors and would lose buffered text.
                std::ofstream(dir.path() / ("out-" + std::to_string(k))) << stored;
            } catch (...) {
                code = 1;
            }
            // Ends the child at once. Returning would carry on into the test runner and destroy
            // the temporary directory the parent still uses.
            _exit(code);
        }
        kids.push_back(pid);
    }
    for (pid_t kid : kids) {
        int status = 0;
        waitpid(kid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    // A child that used a key of its own would pass its own round trip, but its output would fail
    // to decode here with the key left on disk.
    for (int k = 0; k < kProcesses; ++k) {
        std::ifstream in(dir.path() / ("out-" + std::to_string(k)));
        std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(DecodeCredential(stored), "secret-" + std::to_string(k));
    }
    // Counts every entry, so a leftover temporary or lock file beside the key also fails the test.
    int keyFiles = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path() / "velmora")) {
        ++keyFiles;
        EXPECT_EQ(e.path().filename(), "credential.key");
    }
    EXPECT_EQ(keyFiles, 1);
}

}  // namespace
