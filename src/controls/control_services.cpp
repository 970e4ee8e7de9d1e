/*
 * Gives the controls Windows-like basics on top of Qt: unit conversion, text encodings, fonts,
 * virtual key codes, system colours, a named property store and an event log. Lengths are
 * converted by way of inches, which is why the DPI is needed. A font size is rounded by
 * FontSizeStored when it is stored and turned into pixels by FontPixelHeight when BuildControlFont
 * makes the QFont. The log functions share one process-wide list of recent entries.
 */
#include "controls/control_services.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStringConverter>
#include <QVariantMap>
#include <QWidget>

#include <syslog.h>

#include <algorithm>
#include <cmath>
#include <deque>

#include "core/formatting.h"
#include "platform/textfile.h"

namespace velmora::controls {

// --- scale units --------------------------------------------------------

int ScaleModeFromUnits(const QString& units, bool* switchFormToTwips) {
    // Cleared first, so the caller gets a definite answer for whatever text comes in; "User" alone
    // sets it and then counts as twips. Matching is case-sensitive, and an unlisted text gives
    // kScaleUnknown.
    if (switchFormToTwips) *switchFormToTwips = false;
    static const std::pair<const char*, int> table[] = {
        {"Twip", 1}, {"Point", 2}, {"Pixel", 3}, {"Character", 4},
        {"Inch", 5}, {"Millimeter", 6}, {"Centimeter", 7},
    };
    for (const auto& [text, mode] : table)
        if (units == QLatin1String(text)) return mode;
    if (units == QLatin1String("User")) {
        if (switchFormToTwips) *switchFormToTwips = true;
        return kScaleTwips;
    }
    return kScaleUnknown;
}

namespace {
// Units of a scale mode in one inch.
double unitsPerInch(int mode, bool horizontal, double dpi) {
    switch (mode) {
    case kScalePoints: return 72.0;
    case kScalePixels: return dpi;
    // A character counts as 120 twips wide and 240 high, so an inch holds 12 across but 6 down.
    // This is the one mode where the direction matters.
    case kScaleCharacters: return 1440.0 / (horizontal ? 120.0 : 240.0);
    case kScaleInches: return 1.0;
    case kScaleMillimeters: return 25.4;
    case kScaleCentimeters: return 2.54;
    // Modes without a case, kScaleUnknown included, are measured as twips.
    case kScaleTwips:
    default: return 1440.0;
    }
}
}  // namespace

double ConvertScale(double value, int fromMode, int toMode, bool horizontal, double dpi) {
    if (dpi <= 0) dpi = 96;
    // Equal modes return the value untouched, with no rounding error from dividing and multiplying
    // back. Otherwise the value passes through inches: 10 pixels at 96 dpi become 10 / 96 * 1440 =
    // 150 twips.
    if (fromMode == toMode) return value;
    return value / unitsPerInch(fromMode, horizontal, dpi) * unitsPerInch(toMode, horizontal, dpi);
}

// Falls back from the widget to the primary screen and then to 96, so a caller without a window
// still gets a usable DPI.
int LogicalDpiX(const QWidget* w) {
    if (w) return w->logicalDpiX();
    if (auto* s = QGuiApplication::primaryScreen()) return static_cast<int>(std::lround(s->logicalDotsPerInchX()));
    return 96;
}

int LogicalDpiY(const QWidget* w) {
    if (w) return w->logicalDpiY();
    if (auto* s = QGuiApplication::primaryScreen()) return static_cast<int>(std::lround(s->logicalDotsPerInchY()));
    return 96;
}

// --- text conversion ------------------------------------------------------

QByteArray EncodeUtf8(const QString& utf16Text, int flags) {
    if (utf16Text.isEmpty()) return {};
    // A lone surrogate becomes U+FFFD, or fails the conversion as a whole
    // with kWcErrInvalidChars.
    QString text = utf16Text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text.at(i);
        // A proper high and low pair is stepped over as one, so the test below sees unpaired
        // halves only.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate()) {
            // The empty result is the failure signal here, the same value that empty input gives.
            if (flags & kWcErrInvalidChars) return {};
            text[i] = QChar(QChar::ReplacementCharacter);
        }
    }
    return text.toUtf8();
}

QString DecodeUtf8(const QByteArray& utf8Bytes, int flags) {
    if (utf8Bytes.isEmpty()) return {};
    // fromUtf8 replaces bad bytes without reporting them, so the strict mode needs a decoder that
    // can be asked for errors. Stateless keeps it from holding back a sequence cut off at the end
    // for a next call.
    if (flags & kMbErrInvalidChars) {
        auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString out = decoder(utf8Bytes);
        if (decoder.hasError()) return {};
        return out;
    }
    return QString::fromUtf8(utf8Bytes);
}

QByteArray Utf16LeBytes(const QString& text) {
    QByteArray out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        // Low byte first, whatever the machine's own byte order: U+20AC becomes the bytes AC 20.
        // Surrogates are written as two separate units.
        char16_t u = c.unicode();
        out.append(static_cast<char>(u & 0xFF));
        out.append(static_cast<char>(u >> 8));
    }
    return out;
}

QString FromUtf16LeBytes(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size() / 2);
    // The bound drops an odd last byte, so five bytes give two characters.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        // Read as unsigned, because a negative char such as 0xE9 would be sign-extended and fill
        // the high byte with ones.
        auto lo = static_cast<unsigned char>(bytes[i]);
        auto hi = static_cast<unsigned char>(bytes[i + 1]);
        out.append(QChar(static_cast<char16_t>(lo | (hi << 8))));
    }
    return out;
}

QByteArray ToAnsi(const QString& text) {
    // The code-page converter takes UTF-8, so the text makes a detour through it; FromAnsi goes
    // the same way back.
    QByteArray utf8 = text.toUtf8();
    std::string ansi = Utf8ToCp1252(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    return QByteArray(ansi.data(), static_cast<qsizetype>(ansi.size()));
}

QString FromAnsi(const QByteArray& bytes) {
    std::string utf8 = Cp1252ToUtf8(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// --- fonts -------------------------------------------------------------

double FontSizeStored(double points) { return std::round(points * 10000.0) / 10000.0; }

// Multiplies in 64 bits, so the product of two ints cannot overflow, and rounds to nearest with
// halves away from zero. 11 * 96 / 72 is 14 remainder 48; twice 48 reaches 72, so the result is
// 15. Division truncates toward zero, hence the sign test: -11 gives -15. A zero divisor gives -1.
int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    long long num = static_cast<long long>(a) * b;
    long long q = num / c, r = num % c;
    if (r != 0 && 2 * std::llabs(r) >= std::llabs(static_cast<long long>(c)))
        q += ((num < 0) != (c < 0)) ? -1 : 1;
    return static_cast<int>(q);
}

// The points become a whole number before scaling, so fractions of a point do not reach the pixel
// height: 8.25 points count as 8, and 8 * 96 / 72 rounds to 11 pixels.
int FontPixelHeight(double points, int dpiY) {
    return MulDiv(static_cast<int>(RoundHalfEven(points)), dpiY, 72);
}

// The limit of 31 is counted in code-page bytes, not UTF-16 units, hence the conversion there and
// back.
QString FontFaceName(const QString& name) { return FromAnsi(ToAnsi(name).left(31)); }

// Matching ignores case, and a name without an entry goes to Qt unchanged. The Liberation fonts
// have the character widths of Arial, Times New Roman and Courier New, so layouts made for those
// keep their line lengths.
QString FontFamilyFor(const QString& faceName) {
    static const std::pair<const char*, const char*> map[] = {
        {"ms sans serif", "Liberation Sans"}, {"microsoft sans serif", "Liberation Sans"},
        {"arial", "Liberation Sans"},         {"tahoma", "Liberation Sans"},
        {"times new roman", "Liberation Serif"}, {"courier", "Liberation Mono"},
        {"courier new", "Liberation Mono"},
    };
    QString lower = faceName.toLower();
    for (const auto& [from, to] : map)
        if (lower == QLatin1String(from)) return QString::fromLatin1(to);
    return faceName;
}

QFont BuildControlFont(const FontSpec& props, int dpiY) {
    QFont f;
    QString face = FontFaceName(props.name);
    // Chinese and other scripts the face lacks come from WenQuanYi.
    f.setFamilies({FontFamilyFor(face), QStringLiteral("WenQuanYi Micro Hei")});
    // Qt does not accept a pixel size of 0 or less, which a tiny or zero point size would produce.
    f.setPixelSize(std::max(1, FontPixelHeight(props.size, dpiY)));
    f.setWeight(props.bold ? QFont::Bold : QFont::Normal);
    f.setItalic(props.italic);
    f.setUnderline(props.underline);
    f.setStrikeOut(props.strikethrough);
    return f;
}

// --- keyboard and mouse -------------------------------------------------

int ShiftStateOf(Qt::KeyboardModifiers mods) {
    // The bits add up: Shift with Ctrl gives 3, and all three keys give 7.
    return ((mods & Qt::ShiftModifier) ? 1 : 0) | ((mods & Qt::ControlModifier) ? 2 : 0) |
           ((mods & Qt::AltModifier) ? 4 : 0);
}

// Asks the system for the keys held at this moment, which can differ from the modifiers stored in
// an event that waited in the queue.
int GetShiftState() { return ShiftStateOf(QGuiApplication::queryKeyboardModifiers()); }

int VirtualKeyFromQt(int key, Qt::KeyboardModifiers mods) {
    // The keypad must come first, because Qt gives its digits the same key codes as the main row:
    // 5 is 101 on the keypad and 53 elsewhere. Keypad keys not listed here, such as Enter and the
    // arrows, fall through to the general table.
    if (mods & Qt::KeypadModifier) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9) return 96 + (key - Qt::Key_0);
        switch (key) {
        case Qt::Key_Asterisk: return 106;
        case Qt::Key_Plus: return 107;
        case Qt::Key_Minus: return 109;
        case Qt::Key_Period: return 110;
        // Layouts whose keypad decimal key types a comma still report the decimal key.
        case Qt::Key_Comma: return 110;
        case Qt::Key_Slash: return 111;
        default: break;
        }
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 65 + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return 48 + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 112 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    // Qt turns Shift+Tab into Backtab. Both are the same physical key here, and callers learn of
    // the Shift from the shift state.
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return 19;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Meta: return 91;
    case Qt::Key_Menu: return 93;
    case Qt::Key_NumLock: return 144;
    case Qt::Key_ScrollLock: return 145;
    // Punctuation by its key on a US keyboard, shifted or not.
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    // The keypad asterisk has already returned 106 above, so this is the main-row one, typed with
    // Shift+8.
    case Qt::Key_Asterisk: return '8';
    case Qt::Key_ParenLeft: return '9';
    case Qt::Key_ParenRight: return '0';
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return 186;
    case Qt::Key_Equal:
    case Qt::Key_Plus: return 187;
    case Qt::Key_Comma:
    case Qt::Key_Less: return 188;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return 189;
    case Qt::Key_Period:
    case Qt::Key_Greater: return 190;
    case Qt::Key_Slash:
    case Qt::Key_Question: return 191;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return 192;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return 219;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return 220;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return 221;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return 222;
    // 0 means that no virtual key is known for this Qt key.
    default: return 0;
    }
}

int ButtonMask(Qt::MouseButtons buttons) {
    // Combines the held buttons, so left and middle together give 5. ButtonCode uses the same
    // values for a single button, and both ignore other buttons.
    return ((buttons & Qt::LeftButton) ? 1 : 0) | ((buttons & Qt::RightButton) ? 2 : 0) |
           ((buttons & Qt::MiddleButton) ? 4 : 0);
}

int ButtonCode(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}

// --- colours -------------------------------------------------------------

uint32_t GetSysColor(int index) {
    // The position in the table is the colour index, so entries must not be removed or reordered;
    // the unused entry 25 keeps those after it in place.
    static const uint32_t table[] = {
        Rgb(200, 200, 200),  // 0 scroll bar
        Rgb(0, 0, 0),        // 1 desktop
        Rgb(153, 180, 209),  // 2 active caption
        Rgb(191, 205, 219),  // 3 inactive caption
        Rgb(240, 240, 240),  // 4 menu
        Rgb(255, 255, 255),  // 5 window
        Rgb(100, 100, 100),  // 6 window frame
        Rgb(0, 0, 0),        // 7 menu text
        Rgb(0, 0, 0),        // 8 window text
        Rgb(0, 0, 0),        // 9 caption text
        Rgb(180, 180, 180),  // 10 active border
        Rgb(244, 247, 252),  // 11 inactive border
        Rgb(171, 171, 171),  // 12 application workspace
        Rgb(51, 153, 255),   // 13 highlight
        Rgb(255, 255, 255),  // 14 highlight text
        Rgb(240, 240, 240),  // 15 button face
        Rgb(160, 160, 160),  // 16 button shadow
        Rgb(109, 109, 109),  // 17 grey text
        Rgb(0, 0, 0),        // 18 button text
        Rgb(67, 78, 84),     // 19 inactive caption text
        Rgb(255, 255, 255),  // 20 button highlight
        Rgb(105, 105, 105),  // 21 3-D dark shadow
        Rgb(227, 227, 227),  // 22 3-D light
        Rgb(0, 0, 0),        // 23 tooltip text
        Rgb(255, 255, 225),  // 24 tooltip background
        Rgb(0, 0, 0),        // 25 (unused)
        Rgb(0, 102, 204),    // 26 hot-tracked item
        Rgb(185, 209, 234),  // 27 active caption gradient
        Rgb(215, 228, 242),  // 28 inactive caption gradient
        Rgb(51, 153, 255),   // 29 menu highlight
        Rgb(240, 240, 240),  // 30 menu bar
    };
    // An index outside the table gives 0, which is black.
    if (index < 0 || index >= static_cast<int>(std::size(table))) return 0;
    return table[index];
}

uint32_t ResolveColor(int32_t value) {
    // A system colour keeps its table index in the low byte, so a low byte of 5 resolves to window
    // white. Any other value is a plain colour, and the bits above its 24 colour bits are dropped.
    if (IsSystemColor(value)) return GetSysColor(static_cast<int>(static_cast<uint32_t>(value) & 0xFF));
    return static_cast<uint32_t>(value) & 0xFFFFFF;
}

// Red sits in the lowest byte, the reverse of Qt's own QRgb: 0x0000FF is pure red and 0xFF0000
// pure blue.
QColor ToQColor(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// --- property bag --------------------------------------------------------------

void PropertyBag::WriteProperty(const QString& name, const QVariant& value) {
    // Overwriting in place keeps each name unique and in the position of its first write, the
    // order Names returns.
    for (auto& item : items_)
        if (item.first == name) {
            item.second = value;
            return;
        }
    items_.emplace_back(name, value);
}

QVariant PropertyBag::ReadProperty(const QString& name, const QVariant& missing) const {
    // The default stands in for an absent name only; a stored but invalid value is returned as it
    // is.
    for (const auto& item : items_)
        if (item.first == name) return item.second;
    return missing;
}

bool PropertyBag::Contains(const QString& name) const {
    return std::any_of(items_.begin(), items_.end(), [&](const auto& i) { return i.first == name; });
}

void PropertyBag::Remove(const QString& name) {
    items_.erase(std::remove_if(items_.begin(), items_.end(), [&](const auto& i) { return i.first == name; }),
                 items_.end());
}

QStringList PropertyBag::Names() const {
    QStringList out;
    for (const auto& item : items_) out << item.first;
    return out;
}

QVariant FontToVariant(const FontSpec& font) {
    // FontFromVariant looks up these same key texts, so a key renamed here alone would silently
    // read back as its default.
    QVariantMap m;
    m["Name"] = font.name;
    m["Size"] = FontSizeStored(font.size);
    m["Bold"] = font.bold;
    m["Italic"] = font.italic;
    m["Underline"] = font.underline;
    m["Strikethrough"] = font.strikethrough;
    m["Charset"] = font.charset;
    return m;
}

FontSpec FontFromVariant(const QVariant& value, const FontSpec& missing) {
    // Anything but a map gives the default font whole. A map may be partial: one holding just
    // "Bold" changes the weight and keeps the rest of the default.
    if (!value.isValid() || value.typeId() != QMetaType::QVariantMap) return missing;
    QVariantMap m = value.toMap();
    FontSpec f = missing;
    if (m.contains("Name")) f.name = m["Name"].toString();
    if (m.contains("Size")) f.size = FontSizeStored(m["Size"].toDouble());
    if (m.contains("Bold")) f.bold = m["Bold"].toBool();
    if (m.contains("Italic")) f.italic = m["Italic"].toBool();
    if (m.contains("Underline")) f.underline = m["Underline"].toBool();
    if (m.contains("Strikethrough")) f.strikethrough = m["Strikethrough"].toBool();
    if (m.contains("Charset")) f.charset = m["Charset"].toInt();
    return f;
}

// --- event log ---------------------------------------------------------------

namespace {
std::vector<QString>& recentLog() {
    // Allocated once and never freed, so the list still exists when other static objects are
    // destroyed at exit.
    static auto* log = new std::vector<QString>;
    return *log;
}
}  // namespace

void WriteControlEventLog(const QString& entry) {
    QByteArray utf8 = entry.toUtf8();
    // The fixed "%s" keeps percent signs in an entry from being read as format directives.
    syslog(LOG_ERR, "%s", utf8.constData());
    auto& log = recentLog();
    // Holds the list at 100 entries: the oldest leaves before the 101st is added.
    if (log.size() >= 100) log.erase(log.begin());
    log.push_back(entry);
}

// Returns the live list, not a copy, so a later write or clear changes what the caller sees and
// can invalidate its iterators.
const std::vector<QString>& RecentControlEventLog() { return recentLog(); }
void ClearRecentControlEventLog() { recentLog().clear(); }

}  // namespace velmora::controls
