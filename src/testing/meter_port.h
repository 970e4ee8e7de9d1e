// The single station's meter line as the test uses it: the meter port of
// the main window, its result sender, and the port's receive handler that
// collects the reading line.
//
// The main window owns the port; it hands it over once at start-up:
//   ConnectTestStation({&Comm1, nullptr, [this](bool on) { setEnabled(on); }, {}, closeMessage, this});
// which also points the port's receive event at Comm1_OnComm.
#pragma once

#include <functional>
#include <string>

class QObject;

namespace velmora {

namespace serial {
class SerialPort;
}
class MeterResultSender;

// The ok-to-test text, sent without a line end.
inline constexpr const char* OkToTestText = "HARROWBY INC";

struct TestStationLinks {
    serial::SerialPort* meterPort = nullptr;       // NameForm.Comm1
    MeterResultSender* resultSender = nullptr;     // the main window's sender on that port
    std::function<void(bool)> enableMainWindow;    // NameForm enabled / disabled
    // The main window's handling of a badge read on a shared meter port
    // (ReaderInputText holds it).
    std::function<void()> handleGeneralRS232Reading;
    // Closes the timed message window, recording its message.
    std::function<void()> closeMessageWindow;
    // The window the links belong to; they are dropped when it goes.
    QObject* owner = nullptr;
};

// Installs the links and points the port's receive event at Comm1_OnComm.
void ConnectTestStation(TestStationLinks links);
TestStationLinks& TestStation();

// The meter port: the linked one, or a port of the test sequence's own
// while the main window has linked none.
serial::SerialPort& MeterPort();
// The result sender on the meter port.
MeterResultSender& ResultSender();

// The meter port's receive event (NameForm.Comm1_OnComm).
void Comm1_OnComm();

// True when every character may belong to a badge read on a shared port:
// CR, LF, or a code of 48 or more outside 58 to 64.
bool IsBadgeText(const std::string& text);

// The text with the eighth bit of every character cleared.
std::string SevenBitText(std::string text);

}  // namespace velmora
