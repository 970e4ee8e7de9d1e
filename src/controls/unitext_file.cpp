/*
 * Converts between the bytes of a text file and UTF-16 text. On reading, DecodeTextFileBytes picks
 * the encoding from the byte order mark, or from the content when there is none, reports it
 * through bom and passes the remaining bytes to the matching decoder. On writing,
 * EncodeTextFileBytes puts the mark in front of the encoded text. Codepages without a branch of
 * their own go through runIconv, with UTF-16LE as the text side of the conversion. Nothing is kept
 * between calls; each conversion opens and closes its own converter.
 */
#include "controls/unitext_file.h"

#include <iconv.h>

#include <cerrno>
#include <string>

#include "controls/control_services.h"

namespace velmora::controls {

namespace {

// Runs iconv over the whole input. A byte sequence the source encoding cannot
// decode, or a character the target lacks, is skipped by `skipBytes` input
// bytes and replaced by `replacement` in the output. False when the converter
// does not exist.
bool runIconv(const char* from, const char* to, const QByteArray& in, int skipBytes,
              const QByteArray& replacement, QByteArray& out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.clear();
    char* inPtr = const_cast<char*>(in.constData());
    size_t inLeft = static_cast<size_t>(in.size());
    std::string buffer(4 * in.size() + 16, '\0');
    while (true) {
        char* outPtr = buffer.data();
        size_t outLeft = buffer.size();
        size_t rc = iconv(cd, inLeft ? &inPtr : nullptr, inLeft ? &inLeft : nullptr, &outPtr, &outLeft);
        // What was converted before an error is already in the buffer, so it is appended before
        // the result is examined.
        out.append(buffer.data(), static_cast<qsizetype>(buffer.size() - outLeft));
        if (rc != static_cast<size_t>(-1)) {
            if (inLeft == 0) break;
            continue;
        }
        // A full buffer is not a failure: its content has been saved, and the next round reuses it
        // from the start.
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL (a sequence cut by the end): replace and go on.
        size_t skip = std::min(inLeft, static_cast<size_t>(skipBytes));
        inPtr += skip;
        inLeft -= skip;
        out.append(replacement);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
        if (inLeft == 0) break;
    }
    iconv_close(cd);
    return true;
}

// Writes no mark. U+20AC becomes AC 20 in little-endian order and 20 AC in big-endian order.
QByteArray toUtf16Bytes(const QString& text, bool bigEndian) {
    QByteArray out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        if (bigEndian) {
            out.append(hi);
            out.append(lo);
        } else {
            out.append(lo);
            out.append(hi);
        }
    }
    return out;
}

// U+FFFD in little-endian order, because it is spliced into UTF-16LE output.
const QByteArray kReplacementUtf16Le("\xFD\xFF", 2);

std::string iconvName(int codepage) { return "CP" + std::to_string(codepage); }

}  // namespace

// Checks the form of the sequences, not the characters they encode. At least one complete
// multi-byte sequence is required, so plain ASCII gives false.
bool LooksLikeUtf8(const QByteArray& bytes, int limit) {
    if (limit < 0) return false;
    const qsizetype n = std::min<qsizetype>(limit, bytes.size());
    qsizetype i = 0;
    int good = 0;
    while (i < n) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b <= 0x7F || b == 0xFE || b == 0xFF) {
            ++i;
            continue;
        }
        if (b <= 0xBF) return false;
        int k;
        // k is the number of continuation bytes. The longest form is tested first because a lead
        // byte such as 0xF0 would also pass the 0xE0 test. For E2 82 AC, k is 2 and both followers
        // lie in 80..BF.
        if ((b & 0xFC) == 0xFC) k = 5;
        else if ((b & 0xF8) == 0xF8) k = 4;
        else if ((b & 0xF0) == 0xF0) k = 3;
        else if ((b & 0xE0) == 0xE0) k = 2;
        else k = 1;
        // Keeps the loop below inside the examined part, and a character split at the limit does
        // not count against the text.
        if (i + k >= n) break;  // cut by the end of the examined part: not judged
        for (int j = 1; j <= k; ++j) {
            const auto c = static_cast<unsigned char>(bytes[i + j]);
            if (c < 0x80 || c > 0xBF) return false;
        }
        ++good;
        i += k + 1;
    }
    return good >= 1;
}

// The encoding constants used as cases share their number space with codepages. A codepage that
// iconv has no converter for gives an empty string, the same result as empty input.
QString DecodeCodepage(const QByteArray& bytes, int codepage) {
    if (bytes.isEmpty()) return {};
    switch (codepage) {
    case 1252: return FromAnsi(bytes);
    case kEncodingUtf8Bom: return DecodeUtf8(bytes);
    case kEncodingUtf7: return DecodeUtf7(bytes);
    case kEncodingUtf16Le: return FromUtf16LeBytes(bytes);
    default: break;
    }
    QByteArray out;
    if (!runIconv(iconvName(codepage).c_str(), "UTF-16LE", bytes, 1, kReplacementUtf16Le, out)) return {};
    return FromUtf16LeBytes(out);
}

QByteArray EncodeCodepage(const QString& text, int codepage) {
    if (text.isEmpty()) return {};
    switch (codepage) {
    case 1252: return ToAnsi(text);
    case kEncodingUtf8Bom: return EncodeUtf8(text);
    case kEncodingUtf7: return EncodeUtf7(text);
    case kEncodingUtf16Le: return toUtf16Bytes(text, false);
    default: break;
    }
    QByteArray out;
    // A character the codepage lacks is written as a question mark.
    if (!runIconv("UTF-16LE", iconvName(codepage).c_str(), toUtf16Bytes(text, false), 2, "?", out)) return {};
    return out;
}

QString DecodeUtf7(const QByteArray& bytes) {
    if (bytes.isEmpty()) return {};
    QByteArray out;
    if (!runIconv("UTF-7", "UTF-16LE", bytes, 1, kReplacementUtf16Le, out)) return {};
    return FromUtf16LeBytes(out);
}

QByteArray EncodeUtf7(const QString& text) {
    if (text.isEmpty()) return {};
    QByteArray out;
    if (!runIconv("UTF-16LE", "UTF-7", toUtf16Bytes(text, false), 2, "?", out)) return {};
    return out;
}

QString Utf32ToUtf16(const QByteArray& data, bool bigEndian) {
    QString text;
    // Takes whole groups of four; one to three bytes left at the end are ignored.
    for (qsizetype i = 0; i + 3 < data.size(); i += 4) {
        const auto b0 = static_cast<unsigned char>(data[i]), b1 = static_cast<unsigned char>(data[i + 1]),
                   b2 = static_cast<unsigned char>(data[i + 2]), b3 = static_cast<unsigned char>(data[i + 3]);
        // The group's most significant byte is not looked at.
        const char32_t c = bigEndian ? (b1 << 16) | (b2 << 8) | b3 : (b2 << 16) | (b1 << 8) | b0;
        if (c <= 0xFFFF) {
            text.append(QChar(static_cast<char16_t>(c)));
        } else if (c <= 0x10FFFF) {
            // Splits the value into two halves of ten bits: for U+1F600 v is 0xF600, which gives
            // D83D and DE00. Values above 0x10FFFF add nothing to the text.
            const char32_t v = c - 0x10000;
            text.append(QChar(static_cast<char16_t>(0xD800 + (v >> 10))));
            text.append(QChar(static_cast<char16_t>(0xDC00 + (v & 0x3FF))));
        }
    }
    return text;
}

QByteArray Utf16ToUtf32(const QString& text, bool bigEndian) {
    QByteArray out;
    auto put = [&](char32_t c) {
        const char b[4] = {static_cast<char>(c & 0xFF), static_cast<char>((c >> 8) & 0xFF),
                           static_cast<char>((c >> 16) & 0xFF), static_cast<char>((c >> 24) & 0xFF)};
        if (bigEndian) {
            for (int j = 3; j >= 0; --j) out.append(b[j]);
        } else {
            out.append(b, 4);
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u >= 0xD800 && u <= 0xDBFF) {
            // A high surrogate at the very end has no partner: it is dropped.
            if (i + 1 >= text.size()) break;
            const char16_t v = text[i + 1].unicode();
            ++i;
            // Reverses the split in Utf32ToUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            if (v >= 0xDC00 && v <= 0xDFFF) put(0x10000 + (static_cast<char32_t>(u & 0x3FF) << 10) + (v & 0x3FF));
            continue;
        }
        put(u);
    }
    return out;
}

QString DecodeTextFileBytes(const QByteArray& bytes, int ifNoByteOrderMark, int activeCodepage, int& bom) {
    const qsizetype size = bytes.size();
    // Reads 0 past the end, so short files can be compared without a bounds check each time.
    auto at = [&](qsizetype i) { return i < size ? static_cast<unsigned char>(bytes[i]) : 0; };
    const unsigned char b0 = at(0), b1 = at(1), b2 = at(2), b3 = at(3);
    int start = 0;
    // Both UTF-32 marks are tested before UTF-16, because FF FE 00 00 begins with the UTF-16LE
    // mark FF FE. Each size test asks for at least one byte after the mark: a file of just FF FE
    // 00 00 is therefore taken as UTF-16LE holding one null character, and one of just FF FE as
    // having no mark.
    if (size >= 5 && b0 == 0x00 && b1 == 0x00 && b2 == 0xFE && b3 == 0xFF) {
        bom = kEncodingUtf32Be, start = 4;
    } else if (size >= 5 && b0 == 0xFF && b1 == 0xFE && b2 == 0x00 && b3 == 0x00) {
        bom = kEncodingUtf32Le, start = 4;
    } else if (size >= 3 && b0 == 0xFE && b1 == 0xFF) {
        bom = kEncodingUtf16Be, start = 2;
    } else if (size >= 3 && b0 == 0xFF && b1 == 0xFE) {
        bom = kEncodingUtf16Le, start = 2;
    } else if (size >= 4 && b0 == 0xEF && b1 == 0xBB && b2 == 0xBF) {
        bom = kEncodingUtf8Bom, start = 3;
    } else if (size >= 6 && b0 == 0x2B && b1 == 0x2F && b2 == 0x76 && b3 == 0x38 && at(4) == 0x2D) {
        bom = kEncodingUtf7, start = 5;
    } else {
        bom = kEncodingCodepage, start = 0;
    }
    const QByteArray data = bytes.mid(start);
    switch (bom) {
    case kEncodingCodepage:
        // The guess looks at the first 2048 bytes and is made only when the caller passes 1. bom
        // is then changed, so the caller learns that the file was UTF-8 without a mark; pure ASCII
        // stays with the active codepage.
        if (ifNoByteOrderMark == 1 && LooksLikeUtf8(data, 2048)) {
            bom = kEncodingUtf8Plain;
            return DecodeUtf8(data);
        }
        return DecodeCodepage(data, activeCodepage);
    case kEncodingUtf16Le: return FromUtf16LeBytes(data);  // an odd last byte is dropped
    case kEncodingUtf16Be: {
        // The swap works on a copy, after which the little-endian reader serves both byte orders.
        QByteArray swapped = data;
        for (qsizetype i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
        return FromUtf16LeBytes(swapped);
    }
    case kEncodingUtf32Le: return Utf32ToUtf16(data, false);
    case kEncodingUtf32Be: return Utf32ToUtf16(data, true);
    case kEncodingUtf7: return DecodeUtf7(data);
    default: return DecodeUtf8(data);  // 65001
    }
}

QByteArray EncodeTextFileBytes(const QString& text, int byteOrderMark, int activeCodepage, bool& known) {
    // Tells an unknown byteOrderMark apart from an empty text, since both can return no bytes.
    known = true;
    switch (byteOrderMark) {
    case kEncodingCodepage: return EncodeCodepage(text, activeCodepage);
    case kEncodingUtf8Plain: return EncodeUtf8(text);
    case kEncodingUtf16Le: return QByteArray("\xFF\xFE", 2) + toUtf16Bytes(text, false);
    case kEncodingUtf16Be: return QByteArray("\xFE\xFF", 2) + toUtf16Bytes(text, true);
    // The mark is added as a character, so Utf16ToUtf32 writes it in the byte order of the text.
    case kEncodingUtf32Le: return Utf16ToUtf32(QChar(0xFEFF) + text, false);
    case kEncodingUtf32Be: return Utf16ToUtf32(QChar(0xFEFF) + text, true);
    // These are the five bytes 2B 2F 76 38 2D that DecodeTextFileBytes looks for.
    case kEncodingUtf7: return QByteArray("+/v8-") + EncodeUtf7(text);
    case kEncodingUtf8Bom: return QByteArray("\xEF\xBB\xBF", 3) + EncodeUtf8(text);
    default: known = false; return {};
    }
}

}  // namespace velmora::controls
