#include "core/employee.h"

#include <algorithm>

#include "core/datetime.h"
#include "core/messages.h"
#include "core/names.h"
#include "core/state.h"
#include "platform/textfile.h"

namespace velmora {

void EnsureEmployeeCapacity() {
    SharedState& g = G();
    g.MaxUsers = MaxUsersCapacity;
    g.Employees.EnsureSlots(MaxUsersCapacity + 1);
}

int32_t AppendEmptyEmployee(int16_t fullMessageSeconds) {
    SharedState& g = G();
    if (g.EmployeeCount >= MaxUsersCapacity + 1) {
        ShowMessage("The employee list is full (" + std::to_string(MaxUsersCapacity + 1) +
                        " names), so no new employee can be added.",
                    fullMessageSeconds);
        return -1;
    }
    EnsureEmployeeCapacity();
    g.EmployeeCount = std::max(g.EmployeeCount + 1, 1);
    const int32_t index = g.EmployeeCount - 1;
    g.Employees.Modify(index, [](EmployeeRecord& r) { r = EmployeeRecord{}; });
    return index;
}

void ApplyStrapDefaults(EmployeeRecord& r) {
    const SharedState& g = G();
    r.WristMin = g.WristRMinDefault;
    r.WristMax = g.WristRMaxDefault;
    r.FootMin = g.FootRMinDefault;
    r.FootMax = g.FootRMaxDefault;
    r.WristEnable = g.WristRequiredDefault;
    r.FootEnable = g.FootRequiredDefault;
}

void SetNewEmployeeDefaults(int32_t i) {
    SharedState& g = G();
    const DateValue today = TodayValue();
    g.Employees.Modify(i, [&](EmployeeRecord& r) {
        r.FullName = r.LastName + ", " + r.FirstName;
        ApplyStrapDefaults(r);
        r.Status = "A";
        r.StatusStart = today;
        r.StatusStop = today;
        r.Attendance = std::string(AttendanceLength, 'A');
        r.CertType = "1";
        r.CertExpiration = today + 30;
        r.CertWarning = 0;
        r.Password.clear();
        r.UpdateFlag = false;
    });
}

NamesWriteResult DeleteEmployee(int32_t i) {
    SharedState& g = G();
    // An index outside the table names nobody: nothing is removed.
    if (i < 0 || i >= g.EmployeeCount) return NamesWriteResult::NotWritten;
    g.Employees.MoveDown(i, g.EmployeeCount);
    g.EmployeeCount -= 1;
    if (g.EmployeeCount < 1) g.EmployeeCount = 0;
    EnsureEmployeeCapacity();
    const NamesWriteResult written = WriteNamesFile();
    if (written == NamesWriteResult::Written && g.EmployeeCount > 0) ReadNamesFile();
    if (g.CurrentEmployeeIndex >= g.EmployeeCount) g.CurrentEmployeeIndex = g.EmployeeCount - 1;
    if (g.CurrentEmployeeIndex < 0) g.CurrentEmployeeIndex = 0;
    return written;
}

namespace {
std::string_view afterFirstDash(std::string_view t) {
    auto dash = t.find('-');
    return dash == std::string_view::npos ? t : t.substr(dash + 1);
}
}  // namespace

std::string GetGroupPart(std::string_view idText) {
    auto dash = idText.find('-');
    if (dash == std::string_view::npos) return {};
    return Trim(idText.substr(0, dash));
}

std::string GetIdPart(std::string_view idText) {
    std::string_view t = afterFirstDash(idText);
    auto colon = t.find(':');
    if (colon != std::string_view::npos) t = t.substr(0, colon);
    return Trim(t);
}

std::string GetBadgePart(std::string_view idText) {
    std::string_view t = afterFirstDash(idText);
    auto colon = t.find(':');
    if (colon != std::string_view::npos) t = t.substr(colon + 1);
    return Trim(t);
}

std::string RemoveBlanks(std::string_view text) {
    std::string r;
    r.reserve(text.size());
    for (char c : text)
        if (static_cast<unsigned char>(c) > 32) r += c;
    return r;
}

std::string LastFirstToCommaName(std::string_view text) {
    auto blank = text.rfind(' ');
    if (blank == std::string_view::npos) return std::string(text);
    return Trim(text.substr(blank + 1)) + ", " + Trim(text.substr(0, blank));
}

int32_t FindEmployeeByBadge(std::string_view badge) {
    return G().Employees.FindBadge(badge, G().EmployeeCount);
}
int32_t FindEmployeeByBadgeNumber(double number) {
    return G().Employees.FindBadgeNumber(number, G().EmployeeCount);
}
int32_t FindEmployeeByIdNumber(std::string_view id) {
    return G().Employees.FindIdNumber(id, G().EmployeeCount);
}
int32_t FindEmployeeByFullName(std::string_view fullName) {
    return G().Employees.FindFullName(fullName, G().EmployeeCount);
}
int32_t FindEmployeeByFullNameExact(std::string_view fullName) {
    return G().Employees.FindFullNameExact(fullName, G().EmployeeCount);
}

int32_t FindEmployeeByNamePrefix(std::string_view prefix) {
    const SharedState& g = G();
    if (prefix.empty()) return -1;
    const std::string wanted = UpperCaseText(prefix);
    std::size_t chars = 0;
    for (unsigned char c : prefix)
        if ((c & 0xC0) != 0x80) ++chars;
    const int32_t count = std::min(g.EmployeeCount, g.Employees.Slots());
    for (int32_t i = 0; i < count; ++i)
        if (UpperCaseText(Utf8Prefix(g.Employees[i].FullName, chars)) == wanted) return i;
    return -1;
}

}  // namespace velmora
