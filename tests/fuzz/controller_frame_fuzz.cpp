// Bytes from the external host controller and the door controller, cut into
// serial events as the ports deliver them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "stations/bridge_door.h"
#include "stations/bridge_host.h"

// The lowest bit of the first byte picks the door link or the host link, and the remaining bytes
// become events. In both loops a pass takes an event byte, a text up to the next NUL and a byte
// that decides on an extra call, so the input shrinks and the loop ends.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace velmora;
    fuzz::Input in(data, size);
    const bool door = in.byte() & 1;
    BridgeTexts texts{[](const std::string&) {}, [](const std::string&) {}, [](const std::string&) {}};

    if (door) {
        DoorPort port{[](std::string_view) { return true; }, [] { return 0; }, [] {}, [] { return 1000; }, [] {}};
        DoorControllerLink link(texts, port);
        link.Reset();
        link.SetDoorCode("0123456789AB");
        while (!in.empty()) {
            const int event = in.byte() % 8 == 0 ? 1 : 2;
            link.OnComm(static_cast<int16_t>(event), std::string(in.text()));
            if (in.byte() % 4 == 0) link.Timer1_Timer();
        }
        return 0;
    }
    int found = in.byte();
    // The services hold found by reference, so it is declared before the link. It keeps its value
    // for the run: with 9 the meter port is refused (9 % 3 is 0) and the door code accepted (9 % 5
    // is 4).
    HostServices services{[](const std::string&) { return true; },
                          [&](const std::string& id) { return static_cast<int32_t>(id.size() % 3) - 1 + found % 2; },
                          [&](const std::string&) { return static_cast<int16_t>(found * 7); },
                          [] {},
                          [&](std::string& why) {
                              why = "the meter port is not open";
                              return found % 3 != 0;
                          },
                          [&](std::string& why) {
                              why = "no door code";
                              return found % 5 != 0;
                          }};
    HostControllerLink link(texts, services);
    link.Reset();
    while (!in.empty()) {
        const int event = in.byte() % 8 == 0 ? 3 : 2;
        link.OnComm(static_cast<int16_t>(event), std::string(in.text()));
        if (in.byte() % 5 == 0) {
            // Read in its own statement so that the status byte comes before the argument byte.
            int16_t status = static_cast<int16_t>(in.byte() * 3 - 10);
            link.SendMsgTo5603(status, in.byte());
        }
    }
    return 0;
}
