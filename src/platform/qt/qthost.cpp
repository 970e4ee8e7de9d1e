#include "platform/qt/qthost.h"

#include <clocale>
#include <csignal>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <QWindow>

namespace velmora::host {

LocaleFormats FormatsForLocale(const QLocale& loc) {
    LocaleFormats formats;
    formats.shortDate = PeopleShortDatePattern(fromQ(loc.dateFormat(QLocale::ShortFormat)), loc.language() == QLocale::C);
    formats.longDate = fromQ(loc.dateFormat(QLocale::LongFormat));
    QString tf = loc.timeFormat(QLocale::ShortFormat);
    formats.twentyFourHour = !tf.contains(QLatin1Char('A'), Qt::CaseInsensitive);
    for (QChar c : tf) {
        if (!c.isLetter() && !c.isSpace()) {
            formats.timeSeparator = fromQ(QString(c));
            break;
        }
    }
    formats.amText = fromQ(loc.amText());
    formats.pmText = fromQ(loc.pmText());
    return formats;
}

namespace {

// The program's main window, while it is on screen (shown and not
// minimized); null otherwise.
QWidget* mainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w) && w->isVisible() && !w->isMinimized()) return w;
    return nullptr;
}

// Gives a box, dialog or input box the program asks for its owner: the main
// window, whose life is the program's. Other windows come and go on their
// own (the timed message window, a merge window, a title screen): a box that
// belonged to one of them would close with it, unanswered. Without a main
// window on screen (a companion program, the main window minimized) the box
// has no parent and stays above the window that was active when it was
// asked. Either way a modal box is application-modal and stays until it is
// answered.
void ownBox(QWidget& box, bool modal = true) {
    if (modal) box.setWindowModality(Qt::ApplicationModal);
    if (QWidget* main = mainWindow()) {
        box.setParent(main, box.windowFlags() | Qt::Dialog);
        return;
    }
    QWidget* asker = QApplication::activeWindow();
    if (asker && asker != &box && asker->isVisible() && asker->windowHandle()) {
        box.winId();  // the native window, so it can name the one it stands above
        if (QWindow* handle = box.windowHandle()) handle->setTransientParent(asker->windowHandle());
    }
}

}  // namespace

QtHost::QtHost() : formats_(FormatsForLocale(QLocale::system())) {}

void QtHost::setMessageHandler(std::function<void(const std::string&, int)> handler) {
    messageHandler_ = std::move(handler);
}

void QtHost::showMessage(const std::string& text, int seconds) {
    if (messageHandler_) {
        messageHandler_(text, seconds);
        return;
    }
    QPointer<QMessageBox> box =
        new QMessageBox(QMessageBox::Information, QStringLiteral("Velmora"), toQ(text), QMessageBox::Ok);
    ownBox(*box);
    box->setTextFormat(Qt::PlainText);
    box->exec();
    delete box.data();
}

namespace {

// A question box; with `defaultNo` Return and Esc answer No.
Answer askInBox(const std::string& text, const std::string& title, Buttons buttons, Icon icon, bool defaultNo) {
    QPointer<QMessageBox> owned = new QMessageBox;
    QMessageBox& box = *owned;
    ownBox(box);
    box.setWindowTitle(toQ(title));
    // Texts may carry a server's reply or a file's content: never markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(toQ(text));
    switch (icon) {
    case Icon::Critical: box.setIcon(QMessageBox::Critical); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    case Icon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::None: break;
    }
    QMessageBox::StandardButtons sb;
    switch (buttons) {
    case Buttons::Ok: sb = QMessageBox::Ok; break;
    case Buttons::OkCancel: sb = QMessageBox::Ok | QMessageBox::Cancel; break;
    case Buttons::AbortRetryIgnore: sb = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore; break;
    case Buttons::YesNoCancel: sb = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case Buttons::YesNo: sb = QMessageBox::Yes | QMessageBox::No; break;
    case Buttons::RetryCancel: sb = QMessageBox::Retry | QMessageBox::Cancel; break;
    }
    box.setStandardButtons(sb);
    if (defaultNo) {
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
    }
    const int pressed = box.exec();
    if (owned) delete owned.data();
    switch (pressed) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Abort: return Answer::Abort;
    case QMessageBox::Retry: return Answer::Retry;
    case QMessageBox::Ignore: return Answer::Ignore;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return defaultNo ? Answer::No : Answer::Cancel;
    }
}

}  // namespace

Answer QtHost::ask(const std::string& text, const std::string& title, Buttons buttons, Icon icon) {
    return askInBox(text, title, buttons, icon, false);
}

Answer QtHost::askDefaultNo(const std::string& text, const std::string& title, Icon icon) {
    return askInBox(text, title, Buttons::YesNo, icon, true);
}

std::optional<std::string> QtHost::inputBox(const std::string& prompt, const std::string& title,
                                            const std::string& initial) {
    QPointer<QInputDialog> owned = new QInputDialog;
    QInputDialog& box = *owned;
    ownBox(box);
    box.setWindowTitle(toQ(title));
    box.setLabelText(toQ(prompt));
    box.setTextValue(toQ(initial));
    // A long prompt goes on several lines: on one it would make the box
    // wider than the screen.
    if (auto* label = box.findChild<QLabel*>()) label->setWordWrap(true);
    // Wide enough for the whole title in the title bar, beside its buttons
    // (the dialog's layout takes its width from its fields).
    if (auto* field = box.findChild<QLineEdit*>())
        field->setMinimumWidth(box.fontMetrics().horizontalAdvance(box.windowTitle()) + 140);
    const bool accepted = box.exec() == QDialog::Accepted;
    const std::string value = owned ? fromQ(box.textValue()) : std::string();
    if (owned) delete owned.data();
    if (!accepted) return std::nullopt;
    return value;
}

void QtHost::doEvents(int ms) {
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (t.elapsed() < ms) QThread::msleep(1);
    } while (t.elapsed() < ms);
}

void QtHost::progress(const std::string& text, long long done, long long total) {
    if (done >= total || total <= 0) {
        if (progress_) progress_->deleteLater();
        progress_ = nullptr;
        return;
    }
    if (!progress_) {
        progress_ = new QProgressDialog(toQ(text), QString(), 0, 1000);
        ownBox(*progress_, false);
        progress_->setWindowTitle(QStringLiteral("Velmora"));
        progress_->setMinimumDuration(0);
        progress_->setAutoClose(false);
        progress_->setAutoReset(false);
        progress_->show();
    }
    progress_->setLabelText(toQ(text));
    progress_->setValue(static_cast<int>(done * 1000 / total));
}

void QtHost::beep() { QApplication::beep(); }

std::chrono::system_clock::time_point QtHost::now() { return std::chrono::system_clock::now(); }

const LocaleFormats& QtHost::locale() { return formats_; }

void KeepPointDecimals() { std::setlocale(LC_NUMERIC, "C"); }

namespace {
void brokenPipe(int) {}
}  // namespace

void SurviveBrokenPipes() {
    struct sigaction on {};
    on.sa_handler = brokenPipe;
    sigemptyset(&on.sa_mask);
    on.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &on, nullptr);
}

}  // namespace velmora::host
