// Operator messages: ShowMessage, the one way the program tells the person
// at the station something, and OPERATION.TXT, the record of every message
// the message window showed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace velmora {

// The reports directory (ReportTxtDirectory, the program directory while that
// is empty), ending in "/".
std::string ReportTxtDirectoryPath();

// OperationFilePath and OperationOldFilePath as the settings set them; until
// then OPERATION.TXT and OPERATION_OLD.TXT in the reports directory (the
// program directory while that is not set).
std::string OperationFilePathText();
std::string OperationOldFilePathText();
// A file larger than this is moved to OPERATION_OLD.TXT before the next entry.
inline constexpr std::uintmax_t OperationFileLimit = 20000;

// Shows `Text` in the message window and returns when it has closed.
// Seconds > 0: closes Seconds + 1/4 s after it appeared; < 0: the absolute
// value counts quarter seconds; 0: the window's default (waits for OK at a
// keyboard station, 3.25 s otherwise). A message still open is closed (and
// recorded) first.
void ShowMessage(const std::string& Text, int16_t Seconds);

// A message that asks the person to do something (look at a file left by an
// interrupted run, say): it stays until it is closed, and is recorded in
// OPERATION.TXT like every message.
void ShowMessageUntilClosed(const std::string& Text);

// Records one message as CR LF, the time stamp, ", " and `Text`, rotating the
// file first when it has grown past the limit. A failure is shown once per
// run; the failure message itself is never recorded.
void AppendOperationMessage(const std::string& Text);

// Local now as MM/DD/YYYY HH:MM:SS with the system's date and time separators.
std::string OperationTimeStamp();

// Messages that fill the window themselves: their caption, their count of
// 250 ms ticks and whether they beep. The window keeps its designed look.
enum class CaptionedMessage { SerialPortProblem, IdNotFound, BadgeNotFound, CertificateWillExpire, SetupProblem };
struct CaptionedMessageStyle {
    const char* caption;
    int16_t ticks;
    bool beep;
};
CaptionedMessageStyle StyleOf(CaptionedMessage kind);

// Shows a captioned message: an open message window takes the text, caption
// and ticks in place (the text it replaces is recorded then, so every text
// shown is recorded once); otherwise a new one opens. Returns when the
// window has closed.
void ShowCaptionedMessage(const std::string& Caption, const std::string& Text, int16_t Ticks, bool Beep);
inline void ShowCaptionedMessage(CaptionedMessage kind, const std::string& Text) {
    auto s = StyleOf(kind);
    ShowCaptionedMessage(s.caption, Text, s.ticks, s.beep);
}

// The message window installs this; until then a captioned message goes to
// the host's message hook as "caption. text".
using CaptionedMessageHandler =
    std::function<void(const std::string& caption, const std::string& text, int16_t ticks, bool beep)>;
void SetCaptionedMessageHandler(CaptionedMessageHandler handler);

}  // namespace velmora
