// GENREPORTS.TXT: read into the table, the canonical text written back and
// read again, and each line's due test and report period worked out.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/datetime.h"
#include "scheduler/schedule_file.h"
#include "scheduler/scheduler_run.h"

namespace {
const std::filesystem::path& scratchFile() {
    // The process id keeps fuzz processes running side by side from overwriting each other's file.
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("velmora-fuzz-schedule-" + std::to_string(::getpid()) + ".txt");
    return path;
}
}  // namespace

// Passes the input through a real file because the reader takes a path. The clock is a fixed
// moment, so the same bytes meet the same due tests.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace velmora;
    {
        // The inner block closes the stream, which flushes the bytes before the reader opens the
        // file.
        std::ofstream out(scratchFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // Static, so the table outlives one input and each read starts from what the last one left.
    static ScheduleTable table;
    const ScheduleReadOutcome outcome = ReadScheduleFile(scratchFile(), table, "GENREPORTS.TXT");
    const DateValue now = MakeDate(2026, 12, 28) + MakeTime(7, 31, 0);
    for (int i = 0; i <= table.LastScheduleLine; ++i) {
        const ScheduleLine& line = table.Lines[i];
        if (!line.RawText.empty()) continue;
        ScheduleMoments moments;
        (void)LineIsDue(line, now, -5.0, &moments);
        SetReportParametersForLine(line, moments, now);
    }
    // A table from a failed read is not written back.
    if (outcome.ok()) {
        std::string error;
        if (WriteScheduleFile(scratchFile(), CanonicalScheduleText(table), error))
            (void)ReadScheduleFile(scratchFile(), table, "GENREPORTS.TXT");
    }
    return 0;
}
