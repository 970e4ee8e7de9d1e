#include "mainwindow/errmsgfrm.h"

#include <QApplication>
#include <QFont>
#include <QAbstractSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPalette>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "core/messages.h"
#include "core/state.h"
#include "platform/textfile.h"
#include "platform/host.h"
#include "platform/qt/qthost.h"

namespace velmora {

namespace {

int px(int twips) { return static_cast<int>(std::lround(twips / 15.0)); }

const QColor MenuColour(240, 240, 240);  // the classic system colour of menus

// The keyboard while messages show: the window that had it before the first
// of them, the keys typed meanwhile, where it goes when none is left.
struct KeyboardWhileShown {
    QPointer<QWidget> before;
    bool rowOpen = false;
    QString typed;
    std::chrono::steady_clock::time_point typedAt;
    std::function<bool(QString&)> home;
};

// Keys kept longer are no longer anybody's: a badge read half a minute ago
// must not start a test now.
constexpr std::chrono::seconds kKeptKeysLast{30};

// True when the window's keyboard goes into a text of its own (a dialog's
// box): keys typed for it are no identification.
bool typesText(QWidget* window) {
    QWidget* f = window->focusWidget();
    return qobject_cast<QLineEdit*>(f) || qobject_cast<QAbstractSpinBox*>(f) || qobject_cast<QTextEdit*>(f) ||
           qobject_cast<QPlainTextEdit*>(f);
}
KeyboardWhileShown& keyboard() {
    static KeyboardWhileShown k;
    return k;
}

// When the row of messages is over (no message window is loaded once the
// events of the closing have run): the keyboard back to the window that had
// it, or home.
void rowMayBeOver() {
    QTimer::singleShot(0, [] {
        KeyboardWhileShown& k = keyboard();
        if (qtwin::IsLoaded<ErrMsgFrm>() || !k.rowOpen) return;
        k.rowOpen = false;
        QWidget* before = k.before.data();
        k.before = nullptr;
        if (before && before->isVisible() && before->isEnabled() && !qobject_cast<QMainWindow*>(before) &&
            !QApplication::activeModalWidget()) {
            if (typesText(before)) k.typed.clear();
            before->activateWindow();
            before->raise();
            return;
        }
        if (!k.home) k.typed.clear();
        ReturnKeyboardHome();
    });
}

}  // namespace

void SetKeyboardHome(std::function<bool(QString& typed)> home) { keyboard().home = std::move(home); }

void ReturnKeyboardHome() {
    KeyboardWhileShown& k = keyboard();
    if (!k.home || QApplication::activeModalWidget()) return;
    if (std::chrono::steady_clock::now() - k.typedAt > kKeptKeysLast) k.typed.clear();
    k.home(k.typed);
}

bool ErrMsgFrm::keep(QKeyEvent* event) {
    QString& typed = keyboard().typed;
    if (std::chrono::steady_clock::now() - keyboard().typedAt > kKeptKeysLast) typed.clear();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (mods != Qt::NoModifier) return false;
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (typed.isEmpty() || typed.back() == QLatin1Char('\r')) return false;  // OK's
        typed += QLatin1Char('\r');
        return true;
    }
    if (key == Qt::Key_Backspace) {
        if (typed.isEmpty() || typed.back() == QLatin1Char('\r')) return false;
        typed.chop(1);
        return true;
    }
    const QString text = event->text();
    if (text.isEmpty() || !text.front().isPrint()) return false;
    typed += text;
    keyboard().typedAt = std::chrono::steady_clock::now();
    return true;
}

bool ErrMsgFrm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && keep(static_cast<QKeyEvent*>(event))) return true;
    return QDialog::eventFilter(watched, event);
}

void ErrMsgFrm::keyPressEvent(QKeyEvent* event) {
    if (keep(event)) return;
    qtwin::Form<ErrMsgFrm>::keyPressEvent(event);
}

ErrMsgFrm::ErrMsgFrm() {
    setWindowTitle(QStringLiteral("Error"));
    LabelText = new QLabel(this);
    LabelText->setObjectName(QStringLiteral("LabelText"));
    LabelText->setWordWrap(true);
    LabelText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LabelText->setAutoFillBackground(true);
    LabelText->setTextFormat(Qt::PlainText);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(static_cast<int>(std::lround(12.0 * logicalDpiY() / 72.0)));
    font.setBold(true);
    LabelText->setFont(font);
    OKBut = new QPushButton(QStringLiteral("OK"), this);
    OKBut->setObjectName(QStringLiteral("OKBut"));
    QObject::connect(OKBut, &QPushButton::clicked, this, [this] { OKBut_Click(); });
    OKBut->installEventFilter(this);
    Timer1 = new qtwin::Timer(this);
    Timer1->OnTimer = [this] { Timer1_Timer(); };
    setAutoFillBackground(true);
    setColours(QColor(255, 0, 0), QColor(255, 255, 255));
    setInnerSizeTwips(DesignedWidth, DesignedHeight);
    placeLabelTwips(LabelLeft, LabelTop, LabelWidth, LabelHeight);
    placeOkTwips(OkLeft, OkTop, OkWidth, OkHeight);
}

void ErrMsgFrm::setInnerSizeTwips(int width, int height) {
    heightTwips_ = height;
    setFixedSize(px(width), px(height));
}

void ErrMsgFrm::placeLabelTwips(int left, int top, int width, int height) {
    LabelText->setGeometry(px(left), px(top), px(width), px(height));
}

void ErrMsgFrm::placeOkTwips(int left, int top, int width, int height) {
    OKBut->setGeometry(px(left), px(top), px(width), px(height));
}

void ErrMsgFrm::setColours(const QColor& background, const QColor& text) {
    QPalette p = palette();
    p.setColor(QPalette::Window, background);
    setPalette(p);
    QPalette lp = LabelText->palette();
    lp.setColor(QPalette::Window, background);
    lp.setColor(QPalette::WindowText, text);
    LabelText->setPalette(lp);
}

void ErrMsgFrm::Form_Load() {
    auto& g = G();
    // The first of a row of messages notes where the keyboard was.
    KeyboardWhileShown& k = keyboard();
    if (!k.rowOpen) {
        k.rowOpen = true;
        QWidget* active = QApplication::activeWindow();
        k.before = active && !dynamic_cast<ErrMsgFrm*>(active) ? active : nullptr;
    }
    g.MessageWindowOpen = -1;
    g.MessageBeep = -1;
    g.MessageTicks = 0;
    TicksLeft = 12;
    BeepsLeft = 8;
    Timer1->setInterval(250);
    Timer1->setEnabled(true);
    if (g.BarCodeFlag != 0) {
        OKBut->setVisible(false);
        OKBut->setEnabled(false);
    }
}

void ErrMsgFrm::Timer1_Timer() {
    auto& g = G();
    activateWindow();
    if (g.MessageTicks > 0) {
        TicksLeft = static_cast<int16_t>(g.MessageTicks);
        g.MessageTicks = -1;
    }
    if (TicksLeft > 0) {
        if (g.MessageBeep && BeepsLeft > 0) host::current().beep();
        --TicksLeft;
        --BeepsLeft;
        return;
    }
    if (g.BarCodeFlag != 0 || g.MessageTicks != 0) {
        Timer1->setEnabled(false);
        g.MessageTicks = -1;
        qtwin::Unload<ErrMsgFrm>();
    }
    // Otherwise a keyboard station with no tick count: the window waits for OK.
}

void ErrMsgFrm::OKBut_Click() {
    Timer1->setEnabled(false);
    qtwin::Unload<ErrMsgFrm>();
}

std::string ErrMsgFrm::RecordedText() const {
    std::string text = host::fromQ(windowTitle());
    if (!text.empty()) text += ". ";
    return text + host::fromQ(LabelText->text());
}

void ErrMsgFrm::Form_Unload() {
    const std::string text = RecordedText();
    // Marked closed before recording: a failure to record is shown in a new
    // message window, which must not try to close this one.
    G().MessageWindowOpen = 0;
    AppendOperationMessage(text);
    rowMayBeOver();
}

void ShowMessageWindow(const std::string& Text, int Seconds) {
    auto& g = G();
    if (g.MessageWindowOpen) qtwin::Unload<ErrMsgFrm>();
    ErrMsgFrm& w = MessageWindow();
    w.LabelText->setText(host::toQ(Text));
    w.setWindowTitle(QString());
    // Callers keep Seconds * 4 within 16 bits; a larger count is held at the limit.
    g.MessageTicks = std::min(Seconds < 0 ? -Seconds : Seconds * 4, 32767);
    g.MessageBeep = 0;
    w.setColours(MenuColour, QColor(0, 0, 0));
    const std::size_t length = Utf16Length(Text);
    if (length > 160) {
        const double f = std::sqrt(static_cast<double>(length) / 160.0);
        const int width = static_cast<int>(std::lround(ErrMsgFrm::DesignedWidth * f));
        const int height = static_cast<int>(std::lround(ErrMsgFrm::DesignedHeight * f));
        w.setInnerSizeTwips(width, height);
        w.placeLabelTwips(ErrMsgFrm::LabelLeft, ErrMsgFrm::LabelTop, width - 300,
                          height - ErrMsgFrm::OkHeight - 600);
        w.placeOkTwips(ErrMsgFrm::OkLeft, height - ErrMsgFrm::OkHeight - 500, ErrMsgFrm::OkWidth,
                       ErrMsgFrm::OkHeight);
    }
    qtwin::ShowModal(w);
}

void ShowCaptionedMessageWindow(const std::string& Caption, const std::string& Text, int16_t Ticks, bool Beep) {
    // An open window takes the new text in place; the text it showed until
    // now is recorded as it goes.
    if (G().MessageWindowOpen && qtwin::IsLoaded<ErrMsgFrm>() && !MessageWindow().LabelText->text().isEmpty())
        AppendOperationMessage(MessageWindow().RecordedText());
    ErrMsgFrm& w = MessageWindow();
    w.LabelText->setText(host::toQ(Text));
    w.setWindowTitle(host::toQ(Caption));
    G().MessageTicks = Ticks;
    if (!Beep) G().MessageBeep = 0;
    qtwin::ShowModal(w);
}

void InstallMessageWindow(host::QtHost& qtHost) {
    qtHost.setMessageHandler([](const std::string& text, int seconds) { ShowMessageWindow(text, seconds); });
    SetCaptionedMessageHandler([](const std::string& caption, const std::string& text, int16_t ticks, bool beep) {
        ShowCaptionedMessageWindow(caption, text, ticks, beep);
    });
}

}  // namespace velmora
