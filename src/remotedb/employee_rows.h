// What every operation on the remote employee table shares: the columns it
// needs and their messages, the conversion of a remote value into a number
// or a date, a date as a statement parameter, and running a step whose
// failure becomes the pending error.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "core/datetime.h"
#include "core/state.h"
#include "remotedb/remote_access.h"

namespace velmora {

// The five columns a row must have, in the order they are checked: last
// name, first name, ID, badge, group. Each names its setting and its two
// messages.
struct RequiredEmployeeColumn {
    std::string SettingsBlock::*field;
    const char* missingMessage;  // the table has no such column
    const char* blankMessage;    // the first row holds null there
};
const std::array<RequiredEmployeeColumn, 5>& RequiredEmployeeColumns();

// The message of the first required column the result lacks (names matched
// as RemoteResultSet::Column matches them); "" when all are there.
std::string MissingEmployeeColumnMessage(const RemoteResultSet& rows);

// A remote value as a 16-bit whole number: a decimal number rounded half to
// even, or true/false; nothing for null or anything else.
std::optional<int16_t> RemoteWholeNumber(const RemoteValue& value);
// A remote value as a date: "yyyy-mm-dd" with an optional time of day (the
// form data bases hand dates out in) or month/day/year; nothing otherwise.
std::optional<DateValue> RemoteDate(const RemoteValue& value);
// The date "yyyy-mm-dd" at the start of `text` (what follows is not looked
// at); false when it is not there or is no calendar date.
bool IsoDateAtStart(const std::string& text, DateValue& date);

// A date as a statement parameter: "yyyy-mm-dd" bound as a date, or with
// "hh:mm:ss" bound as a date and time when it has a time of day.
struct DateParameter {
    std::string text;
    odbc::ParamType type;
};
DateParameter DateParameterOf(DateValue date);

// The date `months` calendar months later; a day past the end of the target
// month becomes its last day.
DateValue AddCalendarMonths(DateValue date, int months);

// Runs `step`; a thrown failure becomes the pending error and gives false.
template <class Step>
bool RemoteStep(Step&& step) {
    try {
        step();
        return true;
    } catch (const odbc::OdbcError& e) {
        SetRemoteError(e);
    } catch (const std::exception& e) {
        SetRemoteError(e);
    }
    return false;
}

// The description of the pending error ("" when none).
std::string PendingErrorDescription();

}  // namespace velmora
