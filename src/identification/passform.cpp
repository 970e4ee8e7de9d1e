/*
 * Shows the password prompt as a modal window and hands its answer over through the global
 * EnteredPassword. The load puts the cancel sentinel there, typing replaces it, and the two
 * buttons settle the final value before they unload the form. ShowPassFormWindow runs this cycle
 * and turns a remaining sentinel into an empty optional. The comma rule itself is left to
 * PassFormAcceptsOk.
 */
#include "identification/passform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>

#include <algorithm>

#include "core/state.h"
#include "identification/password.h"
#include "platform/qt/qthost.h"

namespace velmora {

namespace {

// Every typed character shows as "*".
class StarStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        // The hint's result is the character code that the line edit draws; the zero mask delay
        // hides a character as soon as it is typed.
        if (hint == QStyle::SH_LineEdit_PasswordCharacter) return '*';
        if (hint == QStyle::SH_LineEdit_PasswordMaskDelay) return 0;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

// Fifteen twips make one pixel here, so the width of 4680 becomes 312. The division drops any
// remainder.
constexpr int tw(int twips) { return twips / 15; }

}  // namespace

PassForm::PassForm() {
    setWindowTitle(QString::fromUtf8(PasswordPromptTitle));
    setFixedSize(tw(4680), tw(2040));
    PassFormLabel = new QLabel(QStringLiteral("Please enter the password."), this);
    PassFormLabel->setGeometry(tw(240), tw(120), tw(4200), tw(600));
    PassFormLabel->setWordWrap(true);
    PassEdit = new QLineEdit(this);
    PassEdit->setGeometry(tw(240), tw(840), tw(4200), tw(330));
    PassEdit->setEchoMode(QLineEdit::Password);
    auto* style = new StarStyle;
    // setStyle does not take ownership, so the style is made a child of the box and goes with it.
    style->setParent(PassEdit);
    PassEdit->setStyle(style);
    PassOKBut = new QPushButton(QStringLiteral("&OK"), this);
    PassOKBut->setGeometry(tw(720), tw(1380), tw(1335), tw(435));
    PassOKBut->setDefault(true);
    PassCancelBut = new QPushButton(QStringLiteral("&Cancel"), this);
    PassCancelBut->setGeometry(tw(2640), tw(1380), tw(1335), tw(435));

    // Fires only when the text changes. A box nobody typed in therefore still has the sentinel
    // behind it when OK is clicked.
    connect(PassEdit, &QLineEdit::textChanged, this, [](const QString& t) { G().EnteredPassword = host::fromQ(t); });
    // Enter in the box reaches OK through the default button only: the box
    // leaves the key to the dialog, so one Enter is one OK.
    connect(PassOKBut, &QPushButton::clicked, this, &PassForm::PassOKBut_Click);
    connect(PassCancelBut, &QPushButton::clicked, this, &PassForm::PassCancelBut_Click);
    setCancelButton(PassCancelBut);
}

void PassForm::setTitle(const QString& title) {
    setWindowTitle(title);
    // The title bar shows the title in bold between the window's icon and
    // its buttons; the window grows so that the whole title fits.
    QFont bold = font();
    bold.setBold(true);
    // A title 300 pixels wide asks for 450; the buttons then move right by (450 - 312) / 2 = 69
    // and stay centred as a pair.
    const int wanted = QFontMetrics(bold).horizontalAdvance(title) + TitleBarAllowance;
    const int width = std::max(tw(4680), wanted);
    if (width == this->width()) return;
    const int shift = (width - tw(4680)) / 2;
    setFixedSize(width, tw(2040));
    PassFormLabel->setGeometry(tw(240), tw(120), width - 2 * tw(240), tw(600));
    PassEdit->setGeometry(tw(240), tw(840), width - 2 * tw(240), tw(330));
    PassOKBut->move(tw(720) + shift, tw(1380));
    PassCancelBut->move(tw(2640) + shift, tw(1380));
}

void PassForm::Form_Load() { G().EnteredPassword = PasswordCancelSentinel; }

void PassForm::Form_Unload() {
    // Without the accepted_ check, unloading after OK would overwrite the accepted text with the
    // sentinel.
    if (!accepted_) G().EnteredPassword = PasswordCancelSentinel;
}

void PassForm::PassOKBut_Click() {
    // Works on a copy because PassFormAcceptsOk may change the text, for example from the sentinel
    // to the empty text.
    std::string text = G().EnteredPassword;
    if (!PassFormAcceptsOk(text)) {
        G().EnteredPassword.clear();
        // Signals are held back while the box is emptied, since EnteredPassword has already been
        // cleared directly.
        PassEdit->blockSignals(true);
        PassEdit->clear();
        PassEdit->blockSignals(false);
        PassEdit->setFocus();
        return;
    }
    G().EnteredPassword = text;
    // Must be set before the unload, which reads it in Form_Unload.
    accepted_ = true;
    qtwin::Unload<PassForm>();
}

void PassForm::PassCancelBut_Click() {
    G().EnteredPassword = PasswordCancelSentinel;
    qtwin::Unload<PassForm>();
}

std::optional<std::string> ShowPassFormWindow(const std::string& prompt, const std::string& title) {
    PassForm& form = qtwin::Instance<PassForm>();
    form.setTitle(host::toQ(title));
    form.PassFormLabel->setText(host::toQ(prompt));
    form.PassEdit->setFocus();
    qtwin::ShowModal(form);
    // The answer comes from the global state, not from the form, which its own buttons have
    // unloaded by now.
    if (G().EnteredPassword == PasswordCancelSentinel) return std::nullopt;
    return G().EnteredPassword;
}

}  // namespace velmora
