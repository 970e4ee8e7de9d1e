// Repairs a LOG.TXT of 80,000 records whose two halves are swapped, as the
// Tools command does, and prints the messages and the time taken.
//   build/tests/bench/bench_log_repair [records]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/settings.h"
#include "core/state.h"
#include "maintenance/log_repair.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

using namespace velmora;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 80000;
    vtest::TempProgramDir dir;
    vtest::ScriptedHost host;
    SetSettingsDefaults();
    G().AppDirectory = dir.str();
    G().LogFilePath = dir.str() + "LOG.TXT";

    // Records a second apart over several days, as the program writes them.
    auto record = [](int k) {
        char line[200];
        std::snprintf(line, sizeof line,
                      "Worker%-6d, Pat      , 12-%-16d, %02d-%02d-2025, %02d:%02d:%02d, W+ , L+ , R+ ,  12.50,   3.20,   3.30, "
                      "A0%02d, -5",
                      k, 100000 + k, 1 + k / 86400 / 28, 1 + (k / 86400) % 28, (k / 3600) % 24, (k / 60) % 60,
                      k % 60, k % 16);
        return std::string(line);
    };
    std::string log;
    log.reserve(static_cast<std::size_t>(n) * 120);
    for (int k = n / 2; k < n; ++k) log += record(k) + "\r\n";
    for (int k = 0; k < n / 2; ++k) log += record(k) + "\r\n";
    dir.write("LOG.TXT", log);

    const auto t = Clock::now();
    RepairLogFile();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    for (const auto& m : host.messages) std::printf("message: %s\n", m.text.c_str());
    std::printf("RepairLogFile, %d records, %.1f MB: %.1f ms\n", n, log.size() / 1e6, ms);
    return 0;
}
