// Services shared by the Unicode controls: the form's scale units and the
// conversion between pixels and them, text conversions (UTF-8, UTF-16LE
// property bytes, the ANSI code page), the font built from font properties,
// the keyboard shift state, Windows key codes, mouse button masks, the
// classic system colours, the hosting form's ambient values and the ordered
// property bag in which a control stores its properties.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <utility>
#include <vector>

class QWidget;

namespace velmora::controls {

// --- scale units --------------------------------------------------------
// Scale-mode numbers of the forms: 1 twip, 2 point, 3 pixel, 4 character,
// 5 inch, 6 millimetre, 7 centimetre; 0 for an unknown unit.
enum ScaleMode : int {
    kScaleUnknown = 0,
    kScaleTwips = 1,
    kScalePoints = 2,
    kScalePixels = 3,
    kScaleCharacters = 4,
    kScaleInches = 5,
    kScaleMillimeters = 6,
    kScaleCentimeters = 7,
};

// The scale-mode number of a form's "ScaleUnits" text (exact, case-sensitive).
// "User" answers 1 and sets *switchFormToTwips, since such a form is put on
// twips by the control.
int ScaleModeFromUnits(const QString& units, bool* switchFormToTwips = nullptr);

// Converts a length between two scale modes at `dpi` logical pixels per inch.
// Horizontal and vertical differ only for characters (120 x 240 twips).
// Mode 0 is taken as twips, the unit every form here uses.
double ConvertScale(double value, int fromMode, int toMode, bool horizontal, double dpi);
inline double PixelsToTwips(double px, double dpi) { return px * 1440.0 / dpi; }
inline double TwipsToPixels(double twips, double dpi) { return twips * dpi / 1440.0; }
// The logical dots per inch of a widget's screen (96 when it has none).
int LogicalDpiX(const QWidget* w);
int LogicalDpiY(const QWidget* w);

// --- text conversion ------------------------------------------------------
// Flags of the conversions, as the platform's code-page functions take them.
constexpr int kMbErrInvalidChars = 0x08;   // decoding: invalid input gives empty
constexpr int kWcErrInvalidChars = 0x80;   // encoding: a lone surrogate gives empty

// UTF-8 bytes of a text, no terminator and no byte-order mark. Invalid units
// (lone surrogates) become U+FFFD unless kWcErrInvalidChars is given.
QByteArray EncodeUtf8(const QString& utf16Text, int flags = 0);
// UTF-16 text of UTF-8 bytes. Invalid sequences become U+FFFD unless
// kMbErrInvalidChars is given.
QString DecodeUtf8(const QByteArray& utf8Bytes, int flags = 0);

// The UTF-16LE code units of a text as bytes, as byte-array properties hold
// them, and back (a trailing odd byte is dropped).
QByteArray Utf16LeBytes(const QString& text);
QString FromUtf16LeBytes(const QByteArray& bytes);

// Text in the ANSI code page (Windows-1252); characters it lacks become '?'.
QByteArray ToAnsi(const QString& text);
QString FromAnsi(const QByteArray& bytes);

// A UTF-16 unit as a 16-bit key or character value: units from 0x8000 on are
// negative, as the controls hand them to their event handlers.
inline int16_t UnitToInt16(char16_t unit) { return static_cast<int16_t>(unit); }
inline char16_t Int16ToUnit(int value) { return static_cast<char16_t>(static_cast<uint16_t>(value)); }

// --- fonts -------------------------------------------------------------
// The font properties of a control (the standard font object).
struct FontSpec {
    QString name = QStringLiteral("MS Sans Serif");
    double size = 8.25;   // points, kept to four decimals
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    int charset = 0;
    bool operator==(const FontSpec&) const = default;
};

// Rounds a point size to the four decimals the font object keeps.
double FontSizeStored(double points);
// (a * b + c / 2) / c with rounding half away from zero; -1 when c is 0.
int MulDiv(int a, int b, int c);
// Pixel height of a font: MulDiv(point size to the nearest whole number, a
// half to the even neighbour, dpiY, 72).
int FontPixelHeight(double points, int dpiY);
// The face name as the font record holds it: in the ANSI code page, at most
// 31 bytes.
QString FontFaceName(const QString& name);
// The installed family that stands in for a face name of the forms.
QString FontFamilyFor(const QString& faceName);
// The font of a control at dpiY logical pixels per inch.
QFont BuildControlFont(const FontSpec& props, int dpiY);

// --- keyboard and mouse -------------------------------------------------
// Shift 1 + Ctrl 2 + Alt 4 of the given modifiers.
int ShiftStateOf(Qt::KeyboardModifiers mods);
// The shift state of the keyboard now.
int GetShiftState();

// Window message numbers of the key messages.
constexpr int WM_KEYDOWN = 0x0100;
constexpr int WM_KEYUP = 0x0101;
constexpr int WM_CHAR = 0x0102;
constexpr int WM_SYSKEYDOWN = 0x0104;
constexpr int WM_SYSKEYUP = 0x0105;
constexpr int WM_SYSCHAR = 0x0106;

// Windows virtual-key codes.
constexpr int VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_SHIFT = 16, VK_CONTROL = 17, VK_MENU = 18,
              VK_ESCAPE = 27, VK_SPACE = 32, VK_PRIOR = 33, VK_NEXT = 34, VK_END = 35, VK_HOME = 36,
              VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40, VK_INSERT = 45, VK_DELETE = 46;

// The virtual-key code of a Qt key (0 when it has none). Keypad digits and
// operators (with Qt::KeypadModifier) give 96 to 111.
int VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers mods);

// Buttons held, as the controls report them: left 1, right 2, middle 4.
int ButtonMask(Qt::MouseButtons buttons);
// The code of one button: left 1, right 2, middle 4; 0 for others.
int ButtonCode(Qt::MouseButton button);

// --- colours -------------------------------------------------------------
// A colour value: the high bit set names a system colour by its low byte,
// otherwise an RGB value with red in the low byte.
constexpr int32_t SystemColor(int index) { return static_cast<int32_t>(0x80000000u | static_cast<uint32_t>(index)); }
constexpr bool IsSystemColor(int32_t value) { return value < 0; }
// Classic system colours (COLORREF), fixed so that pictures are reproducible.
uint32_t GetSysColor(int index);
// The RGB value of a colour value.
uint32_t ResolveColor(int32_t value);
QColor ToQColor(uint32_t colorRef);
constexpr uint32_t Rgb(int r, int g, int b) {
    return static_cast<uint32_t>(r & 255) | (static_cast<uint32_t>(g & 255) << 8) |
           (static_cast<uint32_t>(b & 255) << 16);
}

// System colour indexes used by the controls.
constexpr int COLOR_MENU = 4, COLOR_WINDOW = 5, COLOR_WINDOWTEXT = 8, COLOR_HIGHLIGHT = 13,
              COLOR_HIGHLIGHTTEXT = 14, COLOR_BTNFACE = 15, COLOR_BTNSHADOW = 16, COLOR_GRAYTEXT = 17,
              COLOR_BTNTEXT = 18, COLOR_BTNHIGHLIGHT = 20, COLOR_3DDKSHADOW = 21, COLOR_3DLIGHT = 22;

// --- hosting form -----------------------------------------------------------
// What the form that holds a control tells it.
struct AmbientProperties {
    bool UserMode = true;
    QString ScaleUnits = QStringLiteral("Twip");
    int32_t BackColor = SystemColor(COLOR_BTNFACE);
    int32_t ForeColor = SystemColor(COLOR_BTNTEXT);
    int32_t FillColor = 0;
    FontSpec Font;
    QString DisplayName;
};

// The named property set in which a control stores its properties: names in
// the order written, each with its value.
class PropertyBag {
public:
    void WriteProperty(const QString& name, const QVariant& value);
    // The stored value, or `missing` when the set lacks the name.
    QVariant ReadProperty(const QString& name, const QVariant& missing = {}) const;
    bool Contains(const QString& name) const;
    void Remove(const QString& name);
    QStringList Names() const;
    const std::vector<std::pair<QString, QVariant>>& Items() const { return items_; }

private:
    std::vector<std::pair<QString, QVariant>> items_;
};

// Font properties in a property bag (one map under the property's name).
QVariant FontToVariant(const FontSpec& font);
FontSpec FontFromVariant(const QVariant& value, const FontSpec& missing);

// --- event log ---------------------------------------------------------------
// Writes an error entry to the system's log (syslog). The last entries are
// kept for inspection.
void WriteControlEventLog(const QString& entry);
const std::vector<QString>& RecentControlEventLog();
void ClearRecentControlEventLog();

}  // namespace velmora::controls
