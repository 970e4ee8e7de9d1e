// Lines of LOG.TXT as every reader takes them: the log record reader and its
// display forms, the log repair's test, the reports' field cutting, and the
// date, time and number routines behind them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/formatting.h"
#include "core/logline.h"
#include "maintenance/log_repair.h"
#include "reports/log_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace velmora;
    const std::string line(reinterpret_cast<const char*>(data), size);

    LogLine record;
    try {
        if (record.ParseLine(line)) {
            (void)record.FillLine();
            (void)record.FillOccupancyLine();
        }
    } catch (const LogLineError&) {
        // An unreadable time or GMT difference: the readers' own error path.
    }
    // The exit report's key and display line of a record take the lines the
    // record reader takes, and give what it gives.
    std::string copy;
    LogRecordKeyReader keys;
    LogRecordKey key;
    const bool whole = record.ReadRecord(line, copy);
    if (keys.Read(line, key) != whole) __builtin_trap();
    if (whole && (key.id != record.ID || key.workgroup != record.Workgroup || key.dateTime != record.LogDateTime ||
                  key.exit != record.bExit))
        __builtin_trap();
    std::string display;
    if (whole && (!keys.ReadDisplayLine(line, display) || display != record.FillLine())) __builtin_trap();
    DateValue universal = 0;
    (void)IsLegitimateLogLine(line, universal);
    LeadingLogFields leading;
    if (CutLeadingLogFields(line, leading)) {
        (void)WorkGroupOf(leading.idField);
        // The key read after the leading fields is the key of the whole line.
        LogRecordKeyReader after;
        LogRecordKey rest;
        const bool taken = after.ReadAfterDate(line, leading.idField, leading.dateComma,
                                               ParseLogDate(leading.dateText), rest);
        if (taken != whole || (whole && (rest.id != key.id || rest.workgroup != key.workgroup ||
                                         rest.dateTime != key.dateTime || rest.exit != key.exit)))
            __builtin_trap();
    }
    RecordFields fields;
    (void)CutRecordFields(line, fields);

    const DateValue date = ParseMdyDate(line);
    (void)FormatMdyDate(date);
    (void)IsNoDateText(line);
    DateValue time = 0;
    (void)ParseTimeOfDay(line, time);
    const float number = ParseDotDecimal(line);
    (void)FormatFixed3d1(number);
    (void)FormatFixed3d2(number);
    (void)FormatFixed3d3(number);
    (void)FormatFixed2d2(number);
    (void)ShortNumberText(LeadingNumberValue(line));
    return 0;
}
