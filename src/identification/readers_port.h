// The card-reader port of a single station: the receive event that collects
// the reader's characters into ReaderInputText and the end-of-stream timer
// of the timed readers (Casi 200 ms, HID RW-400 100 ms after the first chunk).
//
// The main window hands its port, timer and entry box over once:
//   ConnectCardReader({&ProxComm, &Timer1, NameOrIDTextN, closeMessage, closeTest, okOn, this});
#pragma once

#include <cstdint>
#include <functional>

class QObject;

namespace velmora {

namespace controls {
class UniText;
}
namespace qtwin {
class Timer;
}
namespace serial {
class SerialPort;
}

struct CardReaderLinks {
    serial::SerialPort* port = nullptr;   // NameForm.ProxComm
    qtwin::Timer* timer = nullptr;        // NameForm.Timer1
    controls::UniText* entryBox = nullptr;  // NameForm.NameOrIDTextN
    std::function<void()> closeMessageWindow;
    std::function<void()> closeTestWindow;
    std::function<void()> switchOnMessageOk;
    QObject* owner = nullptr;  // the links are dropped when it goes
};

// Points the port's receive event and the timer at the handlers below and
// installs the window links of the reader handlers.
void ConnectCardReader(CardReaderLinks links);

// The line settings of reader type `flag` and whether the port keeps NUL
// bytes, from the reader-type table, onto `port` (the single station's card
// reader and a station's reader port alike). Types without a port leave it
// as it is. False when the port refused the settings.
bool ApplyReaderLineSettings(serial::SerialPort& port, int flag);

// Opens the card-reader port: port number, no handshaking, the type's line
// settings and NUL rule, an event for every received chunk; what the port
// held already is read and dropped. An open port is left as it is (true).
// False when the port could not be set or opened; nothing is shown.
bool OpenCardReaderPort(serial::SerialPort& port, int16_t portNumber, int flag);

// NameForm.ProxComm_OnComm and NameForm.Timer1_Timer.
void ProxComm_OnComm();
void CardReaderTimer_Timer();

}  // namespace velmora
