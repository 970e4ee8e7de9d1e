// The program's host on Qt: message boxes, input boxes and the event loop.
#pragma once

#include "platform/host.h"

#include <QPointer>
#include <QString>

class QLocale;
class QProgressDialog;

namespace velmora::host {

// The application object sets the C library's locale from the environment,
// and with it the decimal separator of printf and strtod. The program's files
// (VELMORA.INI, LOG.TXT, reports) hold numbers with a point in every locale,
// so the number category goes back to "C" at once after the application object
// is made; dates and texts shown to people come from their own locale provider.
void KeepPointDecimals();

// A write to a pipe or socket whose reader has gone (a mail program that
// ended early, a server that closed its end) fails with EPIPE and is told
// like any other write error, instead of ending the whole program. The
// signal is caught, not ignored, so programs started from here get the
// default again when they start.
void SurviveBrokenPipes();

// How a locale's dates and times are shown to people: its long date and
// time forms, and its short date with a four-digit year ("M/d/yyyy" under
// the C and POSIX locales).
LocaleFormats FormatsForLocale(const QLocale& locale);

class QtHost : public Host {
public:
    QtHost();
    void showMessage(const std::string& text, int seconds) override;
    Answer ask(const std::string& text, const std::string& title, Buttons buttons, Icon icon) override;
    Answer askDefaultNo(const std::string& text, const std::string& title, Icon icon) override;
    std::optional<std::string> inputBox(const std::string& prompt, const std::string& title,
                                        const std::string& initial) override;
    void doEvents(int ms) override;
    void beep() override;
    std::chrono::system_clock::time_point now() override;
    const LocaleFormats& locale() override;
    // A progress dialog without a Cancel button, open until done == total.
    void progress(const std::string& text, long long done, long long total) override;

    // Until the message window is wired in, informing messages use a box.
    void setMessageHandler(std::function<void(const std::string&, int)> handler);

private:
    LocaleFormats formats_;
    std::function<void(const std::string&, int)> messageHandler_;
    QPointer<QProgressDialog> progress_;
};

inline QString toQ(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string fromQ(const QString& s) { return s.toUtf8().toStdString(); }

}  // namespace velmora::host
