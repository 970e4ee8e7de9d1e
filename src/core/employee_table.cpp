#include "core/employee_table.h"

#include <algorithm>

#include "core/formatting.h"
#include "core/textfile.h"

namespace velmora {

namespace {

bool isAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

char16_t upperOf(char16_t c) {
    if (c >= u'a' && c <= u'z') return c - 32;
    if (c < 0xE0) return c;
    if (c <= 0xFE) return c == 0xF7 ? c : c - 32;
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        if ((c <= 0x137 && c != 0x131) || (c >= 0x14A && c <= 0x177)) return (c & 1) ? c - 1 : c;
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
        return c;
    }
    if (c >= 0x3B1 && c <= 0x3C9) return c == 0x3C2 ? 0x3A3 : c - 32;
    if (c >= 0x430 && c <= 0x44F) return c - 32;
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    return c;
}

char16_t lowerOf(char16_t c) {
    if (c >= u'A' && c <= u'Z') return c + 32;
    if (c < 0xC0) return c;
    if (c <= 0xDE) return c == 0xD7 ? c : c + 32;
    if (c == 0x178) return 0xFF;
    if (c >= 0x100 && c <= 0x17F) {
        if ((c <= 0x137 && c != 0x130) || (c >= 0x14A && c <= 0x177)) return (c & 1) ? c : c + 1;
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
        return c;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

template <class Map>
std::string mapCase(std::string_view text, Map map) {
    if (isAscii(text)) {
        std::string r(text);
        for (auto& ch : r) ch = static_cast<char>(map(static_cast<char16_t>(ch)));
        return r;
    }
    std::u16string u = Utf8ToUtf16(text);
    for (auto& c : u) c = map(c);
    return Utf16ToUtf8(u);
}

}  // namespace

std::string UpperCaseText(std::string_view text) { return mapCase(text, upperOf); }
std::string LowerCaseText(std::string_view text) { return mapCase(text, lowerOf); }

std::string FitAttendance(std::string_view text) {
    const std::size_t n = AttendanceLength;
    if (isAscii(text)) {
        std::string r(text.substr(0, std::min(n, text.size())));
        r.resize(n, ' ');
        return r;
    }
    std::u16string u = Utf8ToUtf16(text);
    u.resize(n, u' ');
    return Utf16ToUtf8(u);
}

// --- the table ---------------------------------------------------------------

void EmployeeTable::EnsureSlots(int32_t slots) {
    if (slots > Slots()) records_.resize(static_cast<std::size_t>(slots));
}

EmployeeTable::Keys EmployeeTable::keysOf(const EmployeeRecord& r) {
    Keys k;
    k.badge = LowerCaseText(r.Badge);
    auto dash = r.EmployeeId.find('-');
    k.id = LowerCaseText(dash == std::string::npos ? std::string_view(r.EmployeeId)
                                                   : std::string_view(r.EmployeeId).substr(dash + 1));
    k.name = LowerCaseText(r.FullName);
    if (IsPlainNumber(r.Badge)) {
        k.hasNumber = true;
        k.number = LeadingNumberValue(r.Badge) + 0.0;  // -0 and 0 are one key
    }
    return k;
}

void EmployeeTable::add(Index& index, const std::string& key, int32_t i) {
    if (key.empty()) return;  // empty keys are found by a scan
    auto& v = index[key];
    if (v.empty() || v.back() < i)
        v.push_back(i);
    else
        v.insert(std::lower_bound(v.begin(), v.end(), i), i);
}

void EmployeeTable::remove(Index& index, const std::string& key, int32_t i) {
    if (key.empty()) return;
    auto it = index.find(key);
    if (it == index.end()) return;
    auto& v = it->second;
    auto p = std::lower_bound(v.begin(), v.end(), i);
    if (p != v.end() && *p == i) v.erase(p);
    if (v.empty()) index.erase(it);
}

void EmployeeTable::addAll(const Keys& k, int32_t i) {
    add(byBadge_, k.badge, i);
    add(byId_, k.id, i);
    add(byName_, k.name, i);
    if (k.hasNumber) {
        auto& v = byNumber_[k.number];
        v.insert(std::lower_bound(v.begin(), v.end(), i), i);
    }
}

void EmployeeTable::removeAll(const Keys& k, int32_t i) {
    remove(byBadge_, k.badge, i);
    remove(byId_, k.id, i);
    remove(byName_, k.name, i);
    if (k.hasNumber) {
        auto it = byNumber_.find(k.number);
        if (it != byNumber_.end()) {
            auto& v = it->second;
            auto p = std::lower_bound(v.begin(), v.end(), i);
            if (p != v.end() && *p == i) v.erase(p);
            if (v.empty()) byNumber_.erase(it);
        }
    }
}

void EmployeeTable::reindex(int32_t i, const Keys& before, const Keys& after) {
    if (before.badge != after.badge) {
        remove(byBadge_, before.badge, i);
        add(byBadge_, after.badge, i);
    }
    if (before.id != after.id) {
        remove(byId_, before.id, i);
        add(byId_, after.id, i);
    }
    if (before.name != after.name) {
        remove(byName_, before.name, i);
        add(byName_, after.name, i);
    }
    if (before.hasNumber != after.hasNumber || before.number != after.number) {
        Keys b, a;
        b.hasNumber = before.hasNumber;
        b.number = before.number;
        a.hasNumber = after.hasNumber;
        a.number = after.number;
        removeAll(b, i);
        addAll(a, i);
    }
}

void EmployeeTable::rebuild() {
    byBadge_.clear();
    byId_.clear();
    byName_.clear();
    byNumber_.clear();
    byBadge_.reserve(records_.size());
    byId_.reserve(records_.size());
    byName_.reserve(records_.size());
    for (std::size_t i = 0; i < records_.size(); ++i) {
        const EmployeeRecord& r = records_[i];
        if (r.Badge.empty() && r.EmployeeId.empty() && r.FullName.empty()) continue;
        addAll(keysOf(r), static_cast<int32_t>(i));
    }
}

void EmployeeTable::SetRecord(int32_t i, EmployeeRecord record) {
    Modify(i, [&](EmployeeRecord& r) { r = std::move(record); });
}

void EmployeeTable::CopyRecord(int32_t from, int32_t to) {
    if (from == to) return;
    EmployeeRecord copy = (*this)[from];
    SetRecord(to, std::move(copy));
}

void EmployeeTable::MoveDown(int32_t i, int32_t last) {
    if (i < 0 || last - 1 <= i || last > Slots()) return;
    for (int32_t j = i; j < last - 1; ++j) records_[static_cast<std::size_t>(j)] = records_[static_cast<std::size_t>(j) + 1];
    rebuild();
}

void EmployeeTable::TakeOver(std::vector<EmployeeRecord>&& records) {
    EnsureSlots(static_cast<int32_t>(records.size()));
    for (std::size_t i = 0; i < records.size(); ++i) records_[i] = std::move(records[i]);
    records.clear();
    rebuild();
}

template <class Accept>
int32_t EmployeeTable::first(const Index& index, const std::string& key, int32_t count, Accept&& accept) {
    auto it = index.find(key);
    if (it == index.end()) return -1;
    for (int32_t i : it->second) {
        if (i >= count) return -1;
        if (accept(i)) return i;
    }
    return -1;
}

int32_t EmployeeTable::FindBadge(std::string_view badge, int32_t count) const {
    count = std::min(count, Slots());
    std::string key = LowerCaseText(badge);
    if (key.empty()) {
        for (int32_t i = 0; i < count; ++i)
            if (records_[static_cast<std::size_t>(i)].Badge.empty()) return i;
        return -1;
    }
    return first(byBadge_, key, count, [](int32_t) { return true; });
}

int32_t EmployeeTable::FindBadgeNumber(double number, int32_t count) const {
    count = std::min(count, Slots());
    auto it = byNumber_.find(number + 0.0);
    if (it == byNumber_.end()) return -1;
    return it->second.empty() || it->second.front() >= count ? -1 : it->second.front();
}

int32_t EmployeeTable::FindIdNumber(std::string_view id, int32_t count) const {
    count = std::min(count, Slots());
    std::string key = LowerCaseText(id);
    if (key.empty()) {
        for (int32_t i = 0; i < count; ++i) {
            const std::string& e = records_[static_cast<std::size_t>(i)].EmployeeId;
            auto dash = e.find('-');
            if (dash == std::string::npos ? e.empty() : dash + 1 == e.size()) return i;
        }
        return -1;
    }
    return first(byId_, key, count, [](int32_t) { return true; });
}

int32_t EmployeeTable::FindFullName(std::string_view fullName, int32_t count) const {
    count = std::min(count, Slots());
    std::string key = LowerCaseText(fullName);
    if (key.empty()) {
        for (int32_t i = 0; i < count; ++i)
            if (records_[static_cast<std::size_t>(i)].FullName.empty()) return i;
        return -1;
    }
    return first(byName_, key, count, [](int32_t) { return true; });
}

int32_t EmployeeTable::FindFullNameExact(std::string_view fullName, int32_t count) const {
    count = std::min(count, Slots());
    std::string key = LowerCaseText(fullName);
    if (key.empty()) return FindFullName(fullName, count);
    return first(byName_, key, count,
                 [&](int32_t i) { return records_[static_cast<std::size_t>(i)].FullName == fullName; });
}

}  // namespace velmora
