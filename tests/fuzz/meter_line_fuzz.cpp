// The combo meter's reading line, as the meter port collects it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/state.h"
#include "testing/meter_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace velmora;
    G().MeterReplyText.assign(reinterpret_cast<const char*>(data), size);
    ParseMeterReply();
    return 0;
}
