// What the serial-port tester works out without a window: numbers typed as
// text, the bytes of a byte line, the line setting chosen by option or by
// the meter's product word, and received bytes shown as text and as values.
#pragma once

#include <string>
#include <string_view>

namespace velmora::wendock {

// The line setting the window starts with and that the options put back.
inline constexpr const char* DefaultSettings = "9600,N,8,1";
// The combo meter's line, chosen by typing the product word.
inline constexpr const char* MeterSettings = "9600,N,7,1";
inline constexpr const char* ProductWord = "Velmora";

// The number a text begins with: blanks, tabs and line feeds are skipped,
// "&H" introduces hexadecimal and "&O" octal digits, otherwise an optional
// sign, digits, a point and an exponent (E or D); 0 when there is none.
double LeadingValue(std::string_view text);

// The nearest integer, halves to the even neighbour.
long long RoundToInteger(double value);

// The port number a text begins with ("COM3" has none and gives 0).
long long PortNumberFromText(std::string_view text);

// Trimmed of blanks at both ends.
std::string TrimBlanks(std::string_view text);

// The setup text an option puts in place: index 0 the product word, any
// other the default line.
std::string SetupTextForOption(int index);

// True when the trimmed text is the product word in one of its three forms.
bool IsProductWord(std::string_view setupText);

// The line settings a setup text asks for: the meter's line for the product
// word (trimmed), the text as typed otherwise.
std::string LineSettingsFor(const std::string& setupText);

// One token of a byte line as the byte it sends: with `hex` a token without
// "&H" is read as hexadecimal; the low 8 bits of the rounded value.
unsigned char ByteForToken(std::string_view token, bool hex);

// Every byte of a byte line in order. Tokens are cut at blanks and at line
// breaks and tabs; empty tokens (runs of separators) send nothing.
std::string BytesForLine(std::string_view line, bool hex);

// Received bytes as the two views show them.
struct ReceivedViews {
    std::string text;    // printable characters, "?" for others, CR LF for CR
    std::string values;  // each byte as a number and a blank, CR LF after 13
};
ReceivedViews FormatReceived(std::string_view bytes, bool hex);

// The error box's text for the last event code: empty for received
// characters (2), the decimal code otherwise.
std::string EventCodeText(int code);

// The text of an open failure: description, ", (Error# ", number, ")".
std::string FailureText(const std::string& description, int number);

// A typed character (UTF-16 code unit) as the single ANSI byte it sends;
// "?" where the code page has no such character.
unsigned char AnsiByteFor(char16_t ch);

}  // namespace velmora::wendock
