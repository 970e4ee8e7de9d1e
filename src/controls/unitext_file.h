// Text files of the text box: encodings recognised by their byte-order marks,
// UTF-8 told from the code page by its byte patterns, and the code-page,
// UTF-7, UTF-16 and UTF-32 conversions the box reads and writes.
#pragma once

#include <QByteArray>
#include <QString>

namespace velmora::controls {

// Encoding codes (the box's BOM value and the file members' arguments).
enum TextFileEncoding : int {
    kEncodingCodepage = 0,      // the box's active code page, no mark
    kEncodingUtf8Plain = 1,     // UTF-8, no mark
    kEncodingUtf16Le = 1200,    // FF FE
    kEncodingUtf16Be = 1201,    // FE FF
    kEncodingUtf32Le = 12000,   // FF FE 00 00
    kEncodingUtf32Be = 12001,   // 00 00 FE FF
    kEncodingUtf7 = 65000,      // "+/v8-"
    kEncodingUtf8Bom = 65001,   // EF BB BF
};

// The code page of files without a mark when none is set: the program's
// legacy single-byte code page.
constexpr int kSystemAnsiCodePage = 1252;

// True when the first min(limit, size) bytes hold at least one well-built
// multi-byte sequence and no stray continuation byte. Pure ASCII is false.
bool LooksLikeUtf8(const QByteArray& bytes, int limit);

// Code-page conversions: 1252 by the program's own table, 65001 UTF-8,
// 65000 UTF-7, anything else through the C library's "CP<n>" converter.
// Undecodable bytes become U+FFFD; characters a code page lacks become its
// default character ("?"). An unknown code page gives an empty result.
QString DecodeCodepage(const QByteArray& bytes, int codepage);
QByteArray EncodeCodepage(const QString& text, int codepage);
QString DecodeUtf7(const QByteArray& bytes);
QByteArray EncodeUtf7(const QString& text);

// UTF-32 data (no mark) to UTF-16; see the file rules of the box.
QString Utf32ToUtf16(const QByteArray& data, bool bigEndian);
// UTF-16 units to UTF-32 code points, 4 bytes each; a high surrogate that is
// not followed by a low one is dropped together with the unit after it.
QByteArray Utf16ToUtf32(const QString& text, bool bigEndian);

// A whole file's bytes as text. `bom` receives the encoding found (for a file
// without a mark: 1 when `ifNoByteOrderMark` is 1 and the bytes look like
// UTF-8, else 0). `activeCodepage` decodes files read with code 0.
QString DecodeTextFileBytes(const QByteArray& bytes, int ifNoByteOrderMark, int activeCodepage, int& bom);
// The bytes that a file of the given encoding code holds for the text, mark
// included. `known` is false for a code outside the table (nothing built).
QByteArray EncodeTextFileBytes(const QString& text, int byteOrderMark, int activeCodepage, bool& known);

}  // namespace velmora::controls
