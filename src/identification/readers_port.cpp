/*
 * Moves characters from the serial port into ReaderInputText and decides when a reading is ready
 * for the handlers. Line-based types are handed over at every chunk, while timed types start a
 * timer whose tick ends the reading. ConnectCardReader must run first, since the receive event and
 * the timer find their port through the static it fills.
 */
#include "identification/readers_port.h"

#include <QObject>

#include "core/state.h"
#include "identification/entry_connection.h"
#include "identification/identify.h"
#include "identification/readers.h"
#include "identification/readers_identify.h"
#include "platform/qt/window_timer.h"
#include "platform/serial/serial_port.h"

namespace velmora {

namespace {

struct Connected {
    serial::SerialPort* port = nullptr;
    qtwin::Timer* timer = nullptr;
};
Connected& connected() {
    static Connected c;
    return c;
}

void startTimer(int ms) {
    qtwin::Timer* t = connected().timer;
    // A running timer is not restarted, so the interval counts from the first chunk: at 200 ms,
    // chunks arriving at 0 and 150 ms belong to the same reading.
    if (!t || t->running()) return;
    t->setInterval(ms);
    t->setEnabled(true);
}

}  // namespace

void ConnectCardReader(CardReaderLinks l) {
    static unsigned generation = 0;
    const unsigned mine = ++generation;
    connected() = {l.port, l.timer};
    EntryBoxControl* box = l.entryBox ? &EntryBoxAdapter(l.entryBox) : nullptr;
    SetReaderWindowLinks({box, std::move(l.closeMessageWindow), std::move(l.closeTestWindow),
                          std::move(l.switchOnMessageOk)});
    if (l.port) l.port->OnComm = [] { ProxComm_OnComm(); };
    if (l.timer) l.timer->OnTimer = [] { CardReaderTimer_Timer(); };
    if (l.owner)
        QObject::connect(l.owner, &QObject::destroyed, [mine] {
            // Only the latest connection may be dropped. If a second call has raised generation to
            // 2, the end of the first owner, whose number is 1, leaves the new links in place.
            if (generation != mine) return;
            connected() = {};
            SetReaderWindowLinks({});
        });
}

void ProxComm_OnComm() {
    auto& g = G();
    serial::SerialPort* port = connected().port;
    if (!port) return;
    const int16_t type = g.BarCodeFlag;
    // The characters stay in the port until CardReaderTimer_Timer fetches them in one go; this
    // event merely starts the wait.
    if (type == ReaderHidRw400) {
        startTimer(ReaderTypeOf(type)->endOfStreamMs);
        return;
    }
    g.ReaderInputText += port->input();
    switch (type) {
    case ReaderHid5352: HandleProxReading(); break;
    case ReaderCasi: startTimer(ReaderTypeOf(type)->endOfStreamMs); break;
    case ReaderGeneralRS232: HandleGeneralRS232Reading(); break;
    default: break;
    }
}

void CardReaderTimer_Timer() {
    auto& g = G();
    // Stopping first makes the timer fire once per reading and lets startTimer accept the next
    // one, as it ignores a running timer.
    if (connected().timer) connected().timer->setEnabled(false);
    serial::SerialPort* port = connected().port;
    if (g.BarCodeFlag == ReaderHidRw400 && port) {
        g.ReaderInputText += port->input();
        if (port->portOpen()) {
            port->setPortOpen(false);
            port->setPortOpen(true);
        }
    }
    HandleProxReading();
}

bool ApplyReaderLineSettings(serial::SerialPort& port, int flag) {
    const ReaderType* type = ReaderTypeOf(flag);
    if (!type || !type->settings) return true;
    port.setNullDiscard(!type->keepsNul);
    return port.setSettings(type->settings);
}

bool OpenCardReaderPort(serial::SerialPort& port, int16_t portNumber, int flag) {
    // An open port keeps its present settings even if portNumber or flag differ, so a change of
    // reader takes effect only after the port is closed.
    if (port.portOpen()) return true;
    bool ok = port.setCommPort(portNumber);
    port.setHandshaking(0);
    port.setNullDiscard(true);
    // The type's NUL rule replaces the default set above; types without line settings keep
    // discarding. The call stands left of && so that it runs even when the port number was
    // refused.
    ok = ApplyReaderLineSettings(port, flag) && ok;
    port.setRThreshold(1);
    if (!ok || !port.setPortOpen(true)) return false;
    (void)port.input();  // what the reader sent before the port was ours
    return true;
}

}  // namespace velmora
