/*
 * Builds the operation log's paths, time stamps and entries, and passes messages on to the host or
 * to an installed window handler. A log write that fails is itself reported as a message, so two
 * fields of the shared state, OperationFailureShown and OperationUnrecordedText, keep the failure
 * from being reported or recorded over and over. Paths are worked out again at each call, so a
 * changed setting takes effect with the next entry.
 */
#include "core/messages.h"

#include <ctime>

#include "core/display_dates.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "platform/host.h"

namespace velmora {

namespace {

CaptionedMessageHandler& captionedHandler() {
    static CaptionedMessageHandler h;
    return h;
}

std::string two(int v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

// The flag goes up before the message is shown: if showing it leads back to AppendOperationMessage
// and that fails too, the nested call returns at the flag.
void reportFailure(const std::string& text) {
    auto& g = G();
    if (g.OperationFailureShown) return;
    g.OperationFailureShown = -1;
    g.OperationUnrecordedText = text;
    ShowMessage(text, 2);
}

}  // namespace

std::string ReportTxtDirectoryPath() {
    std::string dir = G().ReportTxtDirectory;
    if (Trim(dir).empty()) dir = G().AppDirectory;
    // "/data/reports" becomes "/data/reports/", while a path ending in either slash stays as it
    // is. An empty path stays empty and gets no slash, which would turn it into the root
    // directory.
    if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
    return dir;
}

std::string OperationFilePathText() {
    const auto& p = G().OperationFilePath;
    return p.empty() ? ReportTxtDirectoryPath() + "OPERATION.TXT" : p;
}
std::string OperationOldFilePathText() {
    const auto& p = G().OperationOldFilePath;
    return p.empty() ? ReportTxtDirectoryPath() + "OPERATION_OLD.TXT" : p;
}

void ShowMessage(const std::string& Text, int16_t Seconds) { host::ShowMessageHook(Text, Seconds); }

void ShowMessageUntilClosed(const std::string& Text) {
    AppendOperationMessage(Text);
    host::Ask(Text, "Velmora", host::Buttons::Ok, host::Icon::Exclamation);
}

std::string OperationTimeStamp() {
    std::time_t t = std::chrono::system_clock::to_time_t(host::Now());
    std::tm tm{};
    localtime_r(&t, &tm);
    const std::string ds = DisplayDateSeparator();
    std::string ts = host::current().locale().timeSeparator;
    if (ts.empty()) ts = ":";
    return two(tm.tm_mon + 1) + ds + two(tm.tm_mday) + ds + std::to_string(tm.tm_year + 1900) + " " +
           two(tm.tm_hour) + ts + two(tm.tm_min) + ts + two(tm.tm_sec);
}

void AppendOperationMessage(const std::string& Text) {
    auto& g = G();
    // The failure text is skipped once and then forgotten, so the same text arriving later is
    // recorded like any other.
    if (!g.OperationUnrecordedText.empty() && Text == g.OperationUnrecordedText) {
        g.OperationUnrecordedText.clear();
        return;
    }
    const std::string pathText = OperationFilePathText();
    const std::string entry = "\r\n" + OperationTimeStamp() + ", " + Text;
    const std::string problem = " Problem writing to file " + pathText;
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path path = ResolveNoCase(pathText);
    const bool exists = fs::exists(path, ec);
    // A missing file leaves ec clear; only a failed lookup, such as a denied directory, ends here.
    if (ec) return reportFailure(problem);
    if (exists) {
        auto size = fs::file_size(path, ec);
        if (ec) return reportFailure(problem);
        // The size is tested before the new entry is added: at exactly 20000 bytes the entry is
        // still appended, at 20001 the log is moved first.
        if (size > OperationFileLimit) {
            std::string old;
            // The order matters: the old text must be stored in the second file before the log is
            // replaced by the new entry alone. The first step that fails stops the rest, so the
            // log keeps its text.
            if (!ReadFileBytes(path, old) || !RewriteFileAtomic(ResolveNoCase(OperationOldFilePathText()), old) ||
                !RewriteFileAtomic(path, entry))
                return reportFailure(problem);
            return;
        }
    }
    if (!AppendRecord(path, entry)) reportFailure(exists ? problem : " Could not create text file " + pathText);
}

CaptionedMessageStyle StyleOf(CaptionedMessage kind) {
    switch (kind) {
    case CaptionedMessage::SerialPortProblem: return {"Serial port problem", 16, true};
    case CaptionedMessage::IdNotFound: return {"ID not found", 16, true};
    case CaptionedMessage::BadgeNotFound: return {"Badge Not Found", 20, true};
    case CaptionedMessage::CertificateWillExpire: return {"Certificate Will Expire Soon!", 20, true};
    case CaptionedMessage::SetupProblem: return {"Setup problem.", 8, false};
    }
    return {"", 12, false};
}

void SetCaptionedMessageHandler(CaptionedMessageHandler handler) { captionedHandler() = std::move(handler); }

void ShowCaptionedMessage(const std::string& Caption, const std::string& Text, int16_t Ticks, bool Beep) {
    if (captionedHandler()) {
        captionedHandler()(Caption, Text, Ticks, Beep);
        return;
    }
    // The hook reads a negative number as quarter seconds, so 16 ticks go out as -16 and last 4
    // seconds. Beep has no counterpart here and is dropped.
    host::ShowMessageHook(Caption.empty() ? Text : Caption + ". " + Text, static_cast<int16_t>(-Ticks));
}

}  // namespace velmora
