#include <cstdio>

#include "core/state.h"
#include "platform/serial/serial_port.h"
#include "testing/meter_reply.h"

namespace velmora {

std::string MeterPortWarningText(const std::string& added) {
    std::string text = "Warning - Meter com port still has characters in it.  Received: 0x";
    for (unsigned char c : added) {
        char buf[8];
        std::snprintf(buf, sizeof buf, " %X", static_cast<unsigned>(c));
        text += buf;
    }
    return text;
}

std::string CompleteShortMeterReply(serial::SerialPort& meterPort,
                                    const std::function<void(const std::string&)>& bridgeLog) {
    std::string& reply = G().MeterReplyText;
    if (reply.size() >= 70) return std::string();
    std::string added = meterPort.input();  // empty on a closed port
    if (added.empty()) return added;
    for (char& c : added) c = static_cast<char>(static_cast<unsigned char>(c) & 127);
    reply += added;
    if (bridgeLog) bridgeLog(MeterPortWarningText(added));
    return added;
}

}  // namespace velmora
