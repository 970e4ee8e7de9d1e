#include "platform/qt/qthost.h"

#include <clocale>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QInputDialog>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>

#include "core/display_dates.h"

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

// The window a message box belongs to: the active one while it is shown. A
// box on a window that goes away while the box is open goes with it.
QWidget* owner() {
    QWidget* w = QApplication::activeWindow();
    return w && w->isVisible() ? w : nullptr;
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
        new QMessageBox(QMessageBox::Information, QStringLiteral("Velmora"), toQ(text), QMessageBox::Ok, owner());
    box->setTextFormat(Qt::PlainText);
    box->exec();
    delete box.data();
}

namespace {

// A question box; with `defaultNo` Return and Esc answer No.
Answer askInBox(const std::string& text, const std::string& title, Buttons buttons, Icon icon, bool defaultNo) {
    QPointer<QMessageBox> owned = new QMessageBox(owner());
    QMessageBox& box = *owned;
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
    QInputDialog box(QApplication::activeWindow());
    box.setWindowTitle(toQ(title));
    box.setLabelText(toQ(prompt));
    box.setTextValue(toQ(initial));
    // Wide enough for the whole title in the title bar, beside its buttons
    // (the dialog's layout takes its width from its fields).
    if (auto* field = box.findChild<QLineEdit*>())
        field->setMinimumWidth(box.fontMetrics().horizontalAdvance(box.windowTitle()) + 140);
    if (box.exec() != QDialog::Accepted) return std::nullopt;
    return fromQ(box.textValue());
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
        progress_ = new QProgressDialog(toQ(text), QString(), 0, 1000, QApplication::activeWindow());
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

}  // namespace velmora::host
