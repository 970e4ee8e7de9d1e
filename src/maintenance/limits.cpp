/*
 * Sets strap limits and strap flags for the whole employee table from one set of boxes.
 * FirstEmployeeLimits and SetDipSwitchLimits fill the boxes, and ApplyLimitsToAll copies the
 * ticked values into the records in memory. ApplyLimitsAndSave adds the writing of the names file.
 * It does not call LimitsRefusedText, so a caller that wants bad texts refused has to ask that
 * first.
 */
#include "maintenance/limits.h"

#include <set>
#include <tuple>

#include "core/formatting.h"
#include "core/names.h"
#include "core/state.h"
#include "maintenance/record_fields.h"

namespace velmora {

namespace {

std::string limitText(float value) { return value <= 0 ? std::string(DipSwitchText) : LimitNumberText(value); }

// "DipSw" is no number and becomes 0, which limitText shows as "DipSw" again. An employee with -1
// therefore changes to 0 and counts as changed.
float limitValue(const std::string& text) { return static_cast<float>(LeadingNumberValue(text)); }

}  // namespace

LimitsBoxes FirstEmployeeLimits() {
    LimitsBoxes b;
    const SharedState& g = G();
    EmployeeRecord first;
    // With no slots the boxes show a default-constructed record.
    if (g.Employees.Slots() > 0) first = g.Employees[0];
    b.WristLoText = limitText(first.WristMin);
    b.WristHiText = limitText(first.WristMax);
    b.FootLoText = limitText(first.FootMin);
    b.FootHiText = limitText(first.FootMax);
    // Replaces the number set above, for the wrist maximum only; exactly 1001 is still shown as a
    // number.
    if (first.WristMax > 1001) b.WristHiText = ExemptText;
    b.WristCheck1 = first.WristEnable != 0;
    b.FootCheck1 = first.FootEnable != 0;
    return b;
}

void SetDipSwitchLimits(LimitsBoxes& b) {
    b.WristLoText = b.WristHiText = b.FootLoText = b.FootHiText = DipSwitchText;
    b.WristCheck1 = b.FootCheck1 = true;
}

std::string LimitsRefusedText(const LimitsBoxes& b) {
    // The order here decides which refusal is reported when several texts are bad. The text of an
    // unticked box is not looked at.
    for (const auto& [use, text, maximum] :
         {std::tuple{b.ChangeWristLoCheck1, &b.WristLoText, false}, std::tuple{b.ChangeWristHiCheck1, &b.WristHiText, true},
          std::tuple{b.ChangeFootLoCheck1, &b.FootLoText, false}, std::tuple{b.ChangeFootHiCheck1, &b.FootHiText, true}}) {
        if (!use) continue;
        std::string refusal = LimitRefusedText(*text, maximum);
        if (!refusal.empty()) return refusal;
    }
    return {};
}

int32_t ApplyLimitsToAll(const LimitsBoxes& b) {
    SharedState& g = G();
    // Bounded by the slots too, so that each index below exists.
    const int32_t count = std::min(g.EmployeeCount, g.Employees.Slots());
    // A set, so that an employee with several changed values is counted once.
    std::set<int32_t> changed;

    // The member pointer picks the column, so one loop serves all four limits.
    auto applyLimit = [&](bool use, const std::string& text, float EmployeeRecord::*column) {
        if (!use) return;
        const float value = limitValue(text);
        for (int32_t i = 0; i < count; ++i) {
            // Skipping equal values keeps the update flag off employees who do not change.
            if (g.Employees[i].*column == value) continue;
            g.Employees.Modify(i, [&](EmployeeRecord& r) {
                r.*column = value;
                r.UpdateFlag = true;
            });
            changed.insert(i);
        }
    };
    applyLimit(b.ChangeWristHiCheck1, b.WristHiText, &EmployeeRecord::WristMax);
    applyLimit(b.ChangeWristLoCheck1, b.WristLoText, &EmployeeRecord::WristMin);
    applyLimit(b.ChangeFootHiCheck1, b.FootHiText, &EmployeeRecord::FootMax);
    applyLimit(b.ChangeFootLoCheck1, b.FootLoText, &EmployeeRecord::FootMin);

    auto applyStrap = [&](bool use, bool required, int16_t EmployeeRecord::*column) {
        if (!use) return;
        const int16_t flag = required ? -1 : 0;
        for (int32_t i = 0; i < count; ++i) {
            // Compares the meaning, not the number: a stored 1 already counts as required and is
            // not rewritten as -1.
            if ((g.Employees[i].*column != 0) == required) continue;
            g.Employees.Modify(i, [&](EmployeeRecord& r) {
                r.*column = flag;
                r.UpdateFlag = true;
            });
            changed.insert(i);
        }
    };
    applyStrap(b.ChangeWristStrapCheck1, b.WristCheck1, &EmployeeRecord::WristEnable);
    applyStrap(b.ChangeFootStrapCheck1, b.FootCheck1, &EmployeeRecord::FootEnable);
    return static_cast<int32_t>(changed.size());
}

bool ApplyLimitsAndSave(const LimitsBoxes& b) {
    // The count is not used: the file is written even when nobody changed.
    ApplyLimitsToAll(b);
    const NamesWriteResult written = WriteNamesFile();
    if (written != NamesWriteResult::Written) {
        TellNamesChangeNotMade(written, "The change of the limits");
        return false;
    }
    ReadNamesFile();
    return true;
}

}  // namespace velmora
