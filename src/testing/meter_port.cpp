/*
 * Gathers the meter's reading from the serial port as it arrives in chunks and passes it on for
 * evaluation once it is long enough or its time is up. Each receive event appends to
 * MeterReplyText in the shared state, so a partial line is kept between events. On a shared port,
 * text that comes while no test is running is handled as a badge read instead. Until
 * ConnectTestStation supplies a port and a sender, ones created here on first use stand in.
 */
#include "testing/meter_port.h"

#include <QObject>
#include <cmath>
#include <memory>

#include "controls/unilabel.h"
#include "core/messages.h"
#include "core/state.h"
#include "platform/qt/window.h"
#include "platform/serial/serial_port.h"
#include "testing/meter_reply.h"
#include "testing/result_code.h"
#include "testing/rs232form.h"

namespace velmora {

namespace {

TestStationLinks& links() {
    static TestStationLinks l;
    return l;
}

// The port and sender used while the main window has linked none.
std::unique_ptr<serial::SerialPort>& ownPort() {
    static std::unique_ptr<serial::SerialPort> p;
    return p;
}
struct OwnSender {
    serial::SerialPort* port = nullptr;
    std::unique_ptr<MeterResultSender> sender;
};
OwnSender& ownSender() {
    static OwnSender s;
    return s;
}

// Rounds to the nearest millisecond instead of cutting: 0.7, which single precision holds as
// slightly less, gives 700 and not 699.
int WholeMs(float seconds) { return static_cast<int>(std::lround(static_cast<double>(seconds) * 1000.0)); }

// Steps 6 to 11 of the receive handler, once the text is in MeterReplyText.
void CollectMeterLine(int collectionMs) {
    SharedState& g = G();
    if (g.MeterReplyText.empty()) return;
    // A reading must start with W; any other start discards the whole text, so the next chunk
    // begins a fresh line.
    if (g.MeterReplyText[0] != 'W') {
        g.MeterReplyText.clear();
        return;
    }
    // A test window that has gone is not loaded again for a late chunk.
    RS232Form* window = LoadedTestWindow();
    if (!window) return;
    RS232Form& form = *window;
    g.NoMeterReplyYet = 0;
    form.BlinkIfOkToTestTimer->setEnabled(false);
    // Queued ok-to-test text goes; once the reading is evaluated, the queue
    // holds the result bytes, which must reach the meter.
    if (!g.ReadingEvaluated) {
        MeterPort().setOutBufferCount(0);
        form.LeaveFormTimer->setInterval(WholeMs(g.SecondsToRetest));
    }
    // A whole line is evaluated at once: the evaluation answers the meter
    // first and shows the line itself.
    if ((g.MeterReplyText.size() >= MeterReplyLength || g.ReadingTimeUp) && !g.ReadingEvaluated) {
        CheckReadings();
        return;
    }
    form.RSinLabel->setCaption(QString::fromLatin1(g.MeterReplyText.data(),
                                                   static_cast<qsizetype>(g.MeterReplyText.size())));
    if (g.MeterReplyText.size() >= MeterReplyLength || g.ReadingTimeUp) return;
    // Clearing ArmReadingTimer keeps later chunks from restarting the timer, so the collection
    // time runs from the chunk that armed it, not from the latest one.
    if (!g.MeterReplyText.empty() && g.ArmReadingTimer) {
        form.Timer1->setInterval(collectionMs);
        form.Timer1->setEnabled(true);
        g.ArmReadingTimer = 0;
    }
}

}  // namespace

// Each call takes a new number, and a destroyed handler acts only while its number is still the
// latest. If the window connected as 1 is destroyed after another has connected as 2, the newer
// links stay.
void ConnectTestStation(TestStationLinks l) {
    static unsigned generation = 0;
    const unsigned mine = ++generation;
    links() = std::move(l);
    ownSender() = {};
    if (links().meterPort) links().meterPort->OnComm = [] { Comm1_OnComm(); };
    if (links().owner)
        QObject::connect(links().owner, &QObject::destroyed, [mine] {
            if (generation != mine) return;
            links() = {};
            ownSender() = {};
        });
}

TestStationLinks& TestStation() { return links(); }

serial::SerialPort& MeterPort() {
    if (links().meterPort) return *links().meterPort;
    if (!ownPort()) {
        ownPort() = std::make_unique<serial::SerialPort>();
        ownPort()->OnComm = [] { Comm1_OnComm(); };
    }
    return *ownPort();
}

MeterResultSender& ResultSender() {
    if (links().resultSender) return *links().resultSender;
    serial::SerialPort& port = MeterPort();
    OwnSender& s = ownSender();
    // A sender is built on one port, so it is replaced when MeterPort now returns a different one.
    if (!s.sender || s.port != &port) {
        s.sender = std::make_unique<MeterResultSender>(port);
        s.port = &port;
    }
    return *s.sender;
}

// Clears the top bit through unsigned char, so 0xD7 becomes 0x57, the letter W that
// CollectMeterLine looks for.
std::string SevenBitText(std::string text) {
    for (char& c : text) c = static_cast<char>(static_cast<unsigned char>(c) & 0x7F);
    return text;
}

bool IsBadgeText(const std::string& text) {
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == 13 || c == 10) continue;
        if (c < 48 || (c >= 58 && c <= 64)) return false;
    }
    return true;
}

void Comm1_OnComm() {
    SharedState& g = G();
    serial::SerialPort& port = MeterPort();
    if (!g.SharedComPort) {
        if (g.TestInProgress == 0) return;
        if (port.commEvent() != serial::ComEvReceive) return;
        g.MeterReplyText = SevenBitText(g.MeterReplyText + port.input());
        CollectMeterLine(2500);
        return;
    }
    if (port.commEvent() != serial::ComEvReceive) {
        port.input();
        return;
    }
    std::string came = port.input();
    if (came.empty()) return;
    g.MeterReplyText = SevenBitText(g.MeterReplyText + came);
    if (g.TestInProgress == 0) {
        if (IsBadgeText(g.MeterReplyText)) {
            // The text moves to ReaderInputText and MeterReplyText is emptied before the handler
            // runs, so badge characters cannot become the start of a later reading.
            g.ReaderInputText += g.MeterReplyText;
            g.MeterReplyText.clear();
            if (links().handleGeneralRS232Reading) links().handleGeneralRS232Reading();
        } else {
            g.MeterReplyText.clear();
            ShowMessage("Illegal character found in card reader stream.  Please scan again.", 2);
        }
        return;
    }
    if (g.MeterReplyText.empty()) return;
    // A line end within fewer than 70 characters cannot close a full reading: 1234 followed by CR,
    // for example, unloads the test window and is dropped.
    if (g.MeterReplyText.size() < 70 && g.MeterReplyText.find_first_of("\r\n") != std::string::npos) {
        qtwin::Unload<RS232Form>();
        g.MeterReplyText.clear();
        return;
    }
    CollectMeterLine(2000);
}

}  // namespace velmora
