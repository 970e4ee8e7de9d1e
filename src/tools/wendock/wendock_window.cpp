#include "tools/wendock/wendock_window.h"

#include <QApplication>
#include <QFont>
#include <QKeyEvent>
#include <QTextCursor>

#include "platform/host.h"
#include "platform/qt/qthost.h"
#include "tools/wendock/wendock_logic.h"

namespace velmora::wendock {

namespace {

using host::fromQ;
using host::toQ;

// Failure numbers of the port as the window reports them.
enum FailureNumber { InvalidPortNumber = 1, InvalidSettings = 2, CannotOpen = 3, LineRefused = 4 };

struct PortFailure {
    std::string description;
    int number;
};

constexpr int TwipsPerPixel = 15;
// Each of the four text frames is this much shorter than designed (twips),
// so that the whole window, Send and its frame too, fits a 768-pixel screen.
constexpr int FrameCut = 360;

template <class W>
W* place(W* w, int left, int top, int width, int height) {
    w->setGeometry(left / TwipsPerPixel, top / TwipsPerPixel, width / TwipsPerPixel, height / TwipsPerPixel);
    return w;
}

QPlainTextEdit* scrollingBox(QWidget* parent) {
    auto* box = new QPlainTextEdit(parent);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return box;
}

void appendTo(QPlainTextEdit* box, const std::string& text) {
    if (text.empty()) return;
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        lines += text[i];
    }
    QTextCursor cursor(box->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QString::fromLatin1(lines.data(), static_cast<qsizetype>(lines.size())));
    box->moveCursor(QTextCursor::End);
    box->ensureCursorVisible();
}

// The port number the port takes; anything below 1 or beyond 16 bits is refused.
bool validPortNumber(long long n) { return n >= 1 && n <= 32767; }

class WaitPointer {
public:
    WaitPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitPointer() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

Wendock::Wendock() {
    setWindowTitle(toQ(WindowCaption));
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9.75);
    setFont(font);
    setFixedSize(10260 / TwipsPerPixel, (12345 - 4 * FrameCut) / TwipsPerPixel);

    SetupFrame = place(new QGroupBox(QStringLiteral("Port setup and status"), this), 240, 240, 8535, 2535);
    Label1 = place(new QLabel(QStringLiteral("Com port num"), SetupFrame), 120, 360, 1335, 375);
    PortNumText = place(new QLineEdit(QStringLiteral("1"), SetupFrame), 1680, 360, 1095, 375);
    BaudFrame = place(new QGroupBox(QStringLiteral("Baud rate"), SetupFrame), 120, 720, 2655, 1335);
    Label2 = place(new QLabel(QStringLiteral("Baud, parity, bits, stop"), BaudFrame), 120, 360, 1215, 495);
    Label2->setWordWrap(true);
    SetupText = place(new QLineEdit(BaudFrame), 1320, 240, 1215, 375);
    Option1[0] = place(new QRadioButton(QStringLiteral("Velmora"), BaudFrame), 1320, 720, 1215, 255);
    Option1[1] = place(new QRadioButton(QStringLiteral("Other"), BaudFrame), 1320, 960, 1215, 255);
    OpenBut = place(new QPushButton(QStringLiteral("Open"), SetupFrame), 3000, 360, 1335, 375);
    CloseBut = place(new QPushButton(QStringLiteral("Close"), SetupFrame), 3000, 840, 1335, 375);
    DTRCheck = place(new QCheckBox(QStringLiteral("DTR hi"), SetupFrame), 3000, 1200, 1095, 495);
    RTSCheck = place(new QCheckBox(QStringLiteral("RTS hi"), SetupFrame), 3000, 1560, 1095, 495);
    BreakCheck = place(new QCheckBox(QStringLiteral("Break hi"), SetupFrame), 3000, 1920, 1095, 495);
    CTSCheck = place(new QCheckBox(QStringLiteral("CTS hi"), SetupFrame), 4680, 1320, 1215, 495);
    CTSCheck->setEnabled(false);
    DSRCheck = place(new QCheckBox(QStringLiteral("DSR hi"), SetupFrame), 4680, 1680, 1215, 495);
    DSRCheck->setEnabled(false);
    Label4 = place(new QLabel(QStringLiteral("Status"), SetupFrame), 4560, 480, 615, 375);
    StatusText = place(new QLineEdit(SetupFrame), 5280, 360, 2775, 495);
    StatusText->setEnabled(false);
    // The error box sits under the status box with its caption before it, as
    // "Status" stands before the status box, so the box hides no part of it.
    Label3 = place(new QLabel(QStringLiteral("Error"), SetupFrame), 4560, 1020, 615, 375);
    ErrText = place(new QLineEdit(this), 240 + 5280, 240 + 960, 855, 375);
    ErrText->setEnabled(false);

    constexpr int Frame = 2295 - FrameCut, Box = Frame - 480, Step = Frame + 105;
    RecFrame = place(new QGroupBox(QStringLiteral("View data received"), this), 120, 2760, 7215, Frame);
    RecText = place(scrollingBox(RecFrame), 120, 360, 6975, Box);
    ValFrame = place(new QGroupBox(QStringLiteral("View asci vals received"), this), 120, 2760 + Step, 7215, Frame);
    ValText = place(scrollingBox(ValFrame), 120, 360, 6975, Box);
    // What came in is shown read-only, black on white, to be selected and
    // copied; only the port's status boxes are display-only.
    for (QPlainTextEdit* received : {RecText, ValText}) {
        received->setReadOnly(true);
        received->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    SendFrame = place(new QGroupBox(QStringLiteral("Type data to send"), this), 120, 2760 + 2 * Step, 7215, Frame);
    SendText = place(scrollingBox(SendFrame), 120, 360, 6975, Box);
    SendText->installEventFilter(this);
    SendBinaryFrame = place(
        new QGroupBox(QStringLiteral("Enter binary characters to send separated by spaces"), this), 120,
        2760 + 3 * Step, 7215, Frame);
    SendBinaryText = place(scrollingBox(SendBinaryFrame), 120, 360, 5895, Box);
    HexCheck = place(new QCheckBox(QStringLiteral("Hex"), this), 9000, 2280, 735, 375);
    SendBinaryBut = place(new QPushButton(QStringLiteral("Send"), this), 6240, 2760 + 3 * Step + 1080, 975, 375);
    CancelBut = place(new QPushButton(QStringLiteral("Cancel"), this), 9000, 240, 855, 615);
    ClearBut = place(new QPushButton(QStringLiteral("Clear"), this), 8880, 1680, 975, 375);
    // The button sits on the window, drawn over the byte frame.
    SendBinaryBut->raise();

    // The control's design settings: the default line, received NULs dropped.
    MSComm1.setSettings(DefaultSettings);
    MSComm1.setNullDiscard(true);
    MSComm1.OnComm = [this] { MSComm1_OnComm(); };

    for (int i = 0; i < 2; ++i) connect(Option1[i], &QRadioButton::clicked, this, [this, i] { Option1_Click(i); });
    connect(OpenBut, &QPushButton::clicked, this, [this] { OpenBut_Click(); });
    connect(CloseBut, &QPushButton::clicked, this, [this] { CloseBut_Click(); });
    connect(DTRCheck, &QCheckBox::clicked, this, [this] { DTRCheck_Click(); });
    connect(RTSCheck, &QCheckBox::clicked, this, [this] { RTSCheck_Click(); });
    connect(BreakCheck, &QCheckBox::clicked, this, [this] { BreakCheck_Click(); });
    connect(SendBinaryBut, &QPushButton::clicked, this, [this] { SendBinaryBut_Click(); });
    connect(ClearBut, &QPushButton::clicked, this, [this] { ClearBut_Click(); });
    connect(CancelBut, &QPushButton::clicked, this, [this] { CancelBut_Click(); });
}

Wendock::~Wendock() { MSComm1.OnComm = nullptr; }

void Wendock::message(const std::string& text) { host::Ask(text, "Wendock"); }

void Wendock::showStatus(const char* text) {
    StatusText->setText(QString::fromLatin1(text));
    host::DoEvents(0);
}

void Wendock::Form_Load() {
    m_bBusy = true;
    Option1[0]->setChecked(false);
    Option1[1]->setChecked(true);
    Option1_Click(1);
    ErrText->clear();
    StatusText->clear();
}

void Wendock::Option1_Click(int index) {
    if (MSComm1.portOpen()) {
        message("Please close the port first");
        return;
    }
    SetupText->setText(toQ(SetupTextForOption(index)));
}

void Wendock::OpenBut_Click() {
    OpenBut->setEnabled(false);
    WaitPointer pointer;
    const std::string typed = fromQ(SetupText->text());
    m_PortNumber = PortNumberFromText(fromQ(PortNumText->text()));
    try {
        showStatus("Checking port");
        if (MSComm1.portOpen()) {
            showStatus("Closing port");
            MSComm1.setPortOpen(false);
        }
        showStatus("Setting ComPort");
        if (!validPortNumber(m_PortNumber) || !MSComm1.setCommPort(static_cast<int16_t>(m_PortNumber)))
            throw PortFailure{"Invalid port number " + std::to_string(m_PortNumber), InvalidPortNumber};
        showStatus("Setting settings");
        if (!MSComm1.setSettings(LineSettingsFor(typed)))
            throw PortFailure{"Invalid line settings \"" + typed + "\": " + MSComm1.lastError(), InvalidSettings};
        showStatus("Setting misc");
        MSComm1.setHandshaking(0);
        MSComm1.setNullDiscard(true);
        MSComm1.setInputLen(0);
        MSComm1.setInBufferCount(0);
        MSComm1.setRThreshold(1);
        showStatus("OpeningPort");
        if (!MSComm1.setPortOpen(true)) throw PortFailure{MSComm1.lastError(), CannotOpen};
        showStatus("Setting DTREnable");
        if (!MSComm1.setDTREnable(DTRCheck->isChecked())) throw PortFailure{MSComm1.lastError(), LineRefused};
        showStatus("Setting RTSEnable");
        if (!MSComm1.setRTSEnable(RTSCheck->isChecked())) throw PortFailure{MSComm1.lastError(), LineRefused};
        m_InputBuffer = MSComm1.input();
        showStatus("Setting vals");
        DTRCheck->setChecked(MSComm1.DTREnable());
        RTSCheck->setChecked(MSComm1.RTSEnable());
        CTSCheck->setChecked(MSComm1.CTSHolding());
        DSRCheck->setChecked(MSComm1.DSRHolding());
        if (MSComm1.portOpen())
            showStatus("Opened");
        else
            StatusText->setText(QStringLiteral("Failed to open"));
        m_bBusy = false;
    } catch (const PortFailure& failure) {
        message(FailureText(failure.description, failure.number));
    }
    OpenBut->setEnabled(true);
}

void Wendock::CloseBut_Click() {
    CloseBut->setEnabled(false);
    {
        WaitPointer pointer;
        m_PortNumber = PortNumberFromText(fromQ(PortNumText->text()));
        if (MSComm1.portOpen()) MSComm1.setPortOpen(false);
        // A number the port refuses leaves the one it had.
        if (validPortNumber(m_PortNumber)) MSComm1.setCommPort(static_cast<int16_t>(m_PortNumber));
        StatusText->setText(QStringLiteral("Closed"));
    }
    CloseBut->setEnabled(true);
}

// A line the port refuses to switch is told with the failure's description;
// the pointer is back to normal before the message.
void Wendock::DTRCheck_Click() {
    bool ok;
    {
        WaitPointer pointer;
        ok = MSComm1.setDTREnable(DTRCheck->isChecked());
    }
    if (!ok) message(MSComm1.lastError());
}

void Wendock::RTSCheck_Click() {
    bool ok;
    {
        WaitPointer pointer;
        ok = MSComm1.setRTSEnable(RTSCheck->isChecked());
    }
    if (!ok) message(MSComm1.lastError());
}

void Wendock::BreakCheck_Click() {
    bool ok;
    {
        WaitPointer pointer;
        ok = MSComm1.setBreak(BreakCheck->isChecked());
    }
    if (!ok) message(MSComm1.lastError());
}

void Wendock::SendText_KeyPress(char16_t keyAscii) {
    if (!MSComm1.portOpen()) {
        message("Please open the port first");
        return;
    }
    const char byte = static_cast<char>(AnsiByteFor(keyAscii));
    MSComm1.output(std::string_view(&byte, 1));
}

void Wendock::SendBinaryBut_Click() {
    if (!MSComm1.portOpen()) {
        message("Please open the port first");
        return;
    }
    const std::string bytes = BytesForLine(fromQ(SendBinaryText->toPlainText()), HexCheck->isChecked());
    for (char b : bytes) {
        if (!MSComm1.output(std::string_view(&b, 1))) break;  // the line went away meanwhile
    }
}

void Wendock::ClearBut_Click() {
    RecText->clear();
    SendText->clear();
    ValText->clear();
    SendBinaryText->clear();
}

void Wendock::CancelBut_Click() {
    CloseBut_Click();
    close();
}

void Wendock::MSComm1_OnComm() {
    if (m_bBusy) return;
    m_bBusy = true;
    m_InputBuffer = MSComm1.input();
    const int code = MSComm1.commEvent();
    const std::string codeText = EventCodeText(code);
    if (codeText.empty())
        ErrText->clear();
    else
        ErrText->setText(toQ(codeText));
    const ReceivedViews views = FormatReceived(m_InputBuffer, HexCheck->isChecked());
    appendTo(ValText, views.values);
    appendTo(RecText, views.text);
    m_InputBuffer.clear();
    CTSCheck->setChecked(MSComm1.CTSHolding());
    DSRCheck->setChecked(MSComm1.DSRHolding());
    host::DoEvents(0);
    m_bBusy = false;
}

bool Wendock::eventFilter(QObject* watched, QEvent* event) {
    if (watched == SendText && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        for (QChar ch : text) SendText_KeyPress(ch.unicode());
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace velmora::wendock
