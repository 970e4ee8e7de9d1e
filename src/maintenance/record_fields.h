// The fields of the personnel record editor and their three conversions
// with an employee record: showing a record, noticing edits that were not
// applied, and storing the fields back.
//
// A limit of 0 or less is shown as "DipSw" (the meter's DIP switches decide);
// a maximum above 1001 as "Exempt" (a maximum text beginning with "e" stores
// 9999, which exempts the strap). Limits are shown and read with "." as the
// decimal point in every locale, so what is shown reads back unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/datetime.h"

namespace velmora {

// The editor's fields as texts, named after their controls.
struct RecordFieldTexts {
    std::string LastNameText;
    std::string FirstNameText;
    std::string GroupText;  // work group: EmployeeId before its first "-"
    std::string IDText;     // EmployeeId after its first "-"
    std::string BadgeText;
    std::string WristLoText;
    std::string WristHiText;
    std::string FootLoText;
    std::string FootHiText;
    bool WristCheck1 = false;
    bool FootCheck1 = false;
    std::string StatusText;
    std::string StatusStartDateText;
    std::string StatusStopDateText;
    std::string CertificationTypeText;
    std::string CertificationDateText;
    std::string UserNumText;  // record number: index + 1
};

inline constexpr const char* DipSwitchText = "DipSw";
inline constexpr const char* ExemptText = "Exempt";
inline constexpr float ExemptMaximum = 9999.0f;

// A limit as the fields show it: general number format, at most seven
// significant digits, no trailing zeros, "." as the decimal point.
std::string LimitNumberText(double value);

// The date a text in the locale's short date form (DisplayShortDate) holds.
// Two-digit years below 30 fall in the 2000s, the others in the 1900s.
bool ParseShortDate(std::string_view text, DateValue& out);

// The first character (code point) of a text, empty for an empty text.
std::string FirstCharacter(std::string_view text);

// Record `recordIndex` into the fields and the attendance buffer; a
// negative index becomes 0 when the table holds an employee.
void ShowRecordFields(int32_t& recordIndex, RecordFieldTexts& fields, std::string& attendanceBuffer);

// True when a field differs from record `recordIndex` in a way a store
// would change it (the dates are not compared).
bool FieldsDifferFromRecord(int32_t recordIndex, const RecordFieldTexts& fields, const std::string& attendanceBuffer);

// False (with the message LastNameRefusedText) when the last-name text is
// not empty but, trimmed, is one the names file would not take back: blanks
// only, or beginning with "#", "/", ";" or "'". An empty text keeps the
// record's last name when stored.
bool LastNameFieldAccepted(const std::string& lastNameText);

// False (with LimitRefusedText's message for the first one) when a limit
// field holds a number the names file cannot carry back as typed.
bool LimitFieldsAccepted(const RecordFieldTexts& fields);

// Stores the fields into the record whose number stands in the number box
// (clamped to the table) and sets its update flag; recordIndex becomes that
// record. Commas typed into text fields are removed (with the routine's own
// message). NAMES.TXT is not written here.
void StoreRecordFields(int32_t& recordIndex, RecordFieldTexts& fields, const std::string& attendanceBuffer);

}  // namespace velmora
