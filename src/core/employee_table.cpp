#include "core/employee_table.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>

#include "core/formatting.h"
#include "core/parallel.h"
#include "platform/textfile.h"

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
    if (c == 0x3AC) return 0x386;
    if (c >= 0x3AD && c <= 0x3AF) return c - 37;
    if (c == 0x3CC) return 0x38C;
    if (c == 0x3CD || c == 0x3CE) return c - 63;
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
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 37;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 63;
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
    if (slots <= Slots()) return;
    records_.resize(static_cast<std::size_t>(slots));
    for (Index* index : {&byBadge_, &byId_, &byName_, &byNumber_})
        index->next.resize(static_cast<std::size_t>(slots), -1);
}

namespace {

std::string_view idPartOf(const std::string& employeeId) {
    auto dash = employeeId.find('-');
    return dash == std::string::npos ? std::string_view(employeeId) : std::string_view(employeeId).substr(dash + 1);
}

uint32_t hashBytes(std::string_view s) {
    uint32_t h = 2166136261u;
    for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

uint32_t numberHash(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits ^= bits >> 33;
    bits *= 0xff51afd7ed558ccdull;
    bits ^= bits >> 33;
    return static_cast<uint32_t>(bits);
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// The key in one letter case; ASCII keys are folded in place.
void foldInto(std::string_view key, std::string& out) {
    if (isAscii(key)) {
        out.assign(key);
        for (auto& c : out) c = asciiLower(c);
    } else {
        out = LowerCaseText(key);
    }
}

bool foldEqual(std::string_view raw, const std::string& folded) {
    if (isAscii(raw)) {
        if (raw.size() != folded.size()) return false;
        for (std::size_t k = 0; k < raw.size(); ++k)
            if (asciiLower(raw[k]) != folded[k]) return false;
        return true;
    }
    return LowerCaseText(raw) == folded;
}

}  // namespace

void EmployeeTable::fillProbe(KeyKind kind, std::string_view key, Probe& p) const {
    p.present = false;
    if (kind == KeyKind::Number) {
        if (IsPlainNumber(key)) {
            p.present = true;
            p.number = LeadingNumberValue(key) + 0.0;  // -0 and 0 are one key
            p.hash = numberHash(p.number);
        }
        return;
    }
    // Empty keys stay out of the index; their look-ups scan.
    if (key.empty()) return;
    p.present = true;
    foldInto(key, p.folded);
    p.hash = hashBytes(p.folded);
}

EmployeeTable::Probe EmployeeTable::probeOfText(KeyKind kind, std::string_view key) const {
    Probe p;
    fillProbe(kind, key, p);
    return p;
}

std::string_view EmployeeTable::keyOf(KeyKind kind, const EmployeeRecord& r) {
    switch (kind) {
    case KeyKind::Badge: return r.Badge;
    case KeyKind::Id: return idPartOf(r.EmployeeId);
    case KeyKind::Name: return r.FullName;
    case KeyKind::Number: return r.Badge;
    }
    return {};
}

EmployeeTable::Probe EmployeeTable::probeOf(KeyKind kind, const EmployeeRecord& r) const {
    return probeOfText(kind, keyOf(kind, r));
}

bool EmployeeTable::matches(const Index& index, int32_t slot, const Probe& p) const {
    const EmployeeRecord& r = records_[static_cast<std::size_t>(slot)];
    switch (index.kind) {
    case KeyKind::Badge: return foldEqual(r.Badge, p.folded);
    case KeyKind::Id: return foldEqual(idPartOf(r.EmployeeId), p.folded);
    case KeyKind::Name: return foldEqual(r.FullName, p.folded);
    case KeyKind::Number: return IsPlainNumber(r.Badge) && LeadingNumberValue(r.Badge) + 0.0 == p.number;
    }
    return false;
}

std::size_t EmployeeTable::findBucket(const Index& index, const Probe& p) const {
    if (index.buckets.empty()) return std::string::npos;
    const std::size_t mask = index.buckets.size() - 1;
    for (std::size_t b = p.hash & mask;; b = (b + 1) & mask) {
        const Index::Bucket& k = index.buckets[b];
        if (k.head == -1) return std::string::npos;
        if (k.head >= 0 && k.hash == p.hash && matches(index, k.head, p)) return b;
    }
}

void EmployeeTable::grow(Index& index, std::size_t entries) {
    std::size_t size = 16;
    while (size < entries * 2) size <<= 1;
    std::vector<Index::Bucket> old;
    old.swap(index.buckets);
    index.buckets.assign(size, Index::Bucket{0, -1});
    index.emptied = 0;
    const std::size_t mask = size - 1;
    for (const auto& k : old) {
        if (k.head < 0) continue;
        std::size_t b = k.hash & mask;
        while (index.buckets[b].head != -1) b = (b + 1) & mask;
        index.buckets[b] = k;
    }
}

void EmployeeTable::insert(Index& index, const Probe& p, int32_t i) {
    auto at = [&](int32_t s) -> int32_t& { return index.next[static_cast<std::size_t>(s)]; };
    std::size_t b = findBucket(index, p);
    if (b != std::string::npos) {
        int32_t& head = index.buckets[b].head;
        if (i < head) {
            at(i) = head;
            head = i;
            return;
        }
        int32_t q = head;
        while (q != i && at(q) != -1 && at(q) < i) q = at(q);
        if (q == i || at(q) == i) return;
        at(i) = at(q);
        at(q) = i;
        return;
    }
    if ((index.used + index.emptied + 1) * 2 > index.buckets.size()) grow(index, index.used + 1);
    const std::size_t mask = index.buckets.size() - 1;
    b = p.hash & mask;
    while (index.buckets[b].head >= 0) b = (b + 1) & mask;
    if (index.buckets[b].head == -2) --index.emptied;
    index.buckets[b] = Index::Bucket{p.hash, i};
    at(i) = -1;
    ++index.used;
}

void EmployeeTable::erase(Index& index, const Probe& p, int32_t i) {
    auto at = [&](int32_t s) -> int32_t& { return index.next[static_cast<std::size_t>(s)]; };
    std::size_t b = findBucket(index, p);
    if (b == std::string::npos) return;
    int32_t& head = index.buckets[b].head;
    if (head == i) {
        head = at(i);
        at(i) = -1;
        if (head == -1) {
            head = -2;
            --index.used;
            ++index.emptied;
        }
        return;
    }
    int32_t q = head;
    while (at(q) != -1 && at(q) != i) q = at(q);
    if (at(q) == i) {
        at(q) = at(i);
        at(i) = -1;
    }
}

// `before` holds the record's old key fields; the record has its new ones.
void EmployeeTable::reindex(int32_t i, const EmployeeRecord& before) {
    const EmployeeRecord& now = records_[static_cast<std::size_t>(i)];
    auto update = [&](Index& index, bool changed) {
        if (!changed) return;
        // The old key is looked up with the record still at its new value,
        // so the old chain is found through its hash and a record of ours
        // that is not i.
        Probe old = probeOf(index.kind, before);
        Probe fresh = probeOf(index.kind, now);
        if (old.present) {
            // Find the old chain: compare with the old key, not the record.
            auto at = [&](int32_t s) -> int32_t& { return index.next[static_cast<std::size_t>(s)]; };
            if (!index.buckets.empty()) {
                const std::size_t mask = index.buckets.size() - 1;
                for (std::size_t b = old.hash & mask; index.buckets[b].head != -1; b = (b + 1) & mask) {
                    Index::Bucket& k = index.buckets[b];
                    if (k.head < 0 || k.hash != old.hash) continue;
                    // The chain holds i, or its head record carries the old key.
                    bool ours = false;
                    for (int32_t q = k.head; q != -1; q = at(q))
                        if (q == i) {
                            ours = true;
                            break;
                        }
                    if (!ours) continue;
                    if (k.head == i) {
                        k.head = at(i);
                        if (k.head == -1) {
                            k.head = -2;
                            --index.used;
                            ++index.emptied;
                        }
                    } else {
                        int32_t q = k.head;
                        while (at(q) != i) q = at(q);
                        at(q) = at(i);
                    }
                    at(i) = -1;
                    break;
                }
            }
        }
        if (fresh.present) insert(index, fresh, i);
    };
    const bool badge = before.Badge != now.Badge;
    update(byBadge_, badge);
    update(byNumber_, badge);
    update(byId_, idPartOf(before.EmployeeId) != idPartOf(now.EmployeeId));
    update(byName_, before.FullName != now.FullName);
}

void EmployeeTable::rebuild(const std::function<void(std::size_t first, std::size_t end)>& fill) {
    const std::size_t n = records_.size();
    auto keyless = [](const EmployeeRecord& r) { return r.Badge.empty() && r.EmployeeId.empty() && r.FullName.empty(); };
    std::size_t filled = 0;
    if (!fill)
        for (const auto& r : records_) filled += !keyless(r);
    Index* const indices[] = {&byBadge_, &byId_, &byName_, &byNumber_};
    constexpr std::size_t kinds = 4;
    // Every slot's key of every kind folded and hashed first, on all cores
    // for a large table: that is the slow part. Keys are folded again only to
    // tell two keys of one hash apart.
    constexpr uint8_t absent = 0, present = 1;
    std::vector<uint32_t> hashes[kinds];
    std::vector<uint8_t> keyed[kinds];
    for (std::size_t k = 0; k < kinds; ++k) {
        hashes[k].assign(n, 0);
        keyed[k].assign(n, absent);
    }
    // Slots that `fill` fills are hashed by the same core right after, and
    // counted there.
    std::atomic<std::size_t> keyedSlots{0};
    ForEachSlice(n, fill || filled >= 20000 ? 4096 : n, [&](std::size_t first, std::size_t end) {
        if (fill) fill(first, end);
        Probe p;  // one probe for every slot: its folded key keeps its buffer
        std::size_t keyedHere = 0;
        for (std::size_t s = first; s < end; ++s) {
            const EmployeeRecord& r = records_[s];
            if (keyless(r)) continue;
            ++keyedHere;
            for (std::size_t k = 0; k < kinds; ++k) {
                fillProbe(indices[k]->kind, keyOf(indices[k]->kind, r), p);
                if (!p.present) continue;
                keyed[k][s] = present;
                hashes[k][s] = p.hash;
            }
        }
        keyedSlots += keyedHere;
    });
    if (fill) filled = keyedSlots;
    const bool large = filled >= 20000;
    // Then each index, the four at once on a large table: each writes only
    // itself.
    auto build = [&](std::size_t k) {
        Index* index = indices[k];
        Probe p;
        index->buckets.clear();
        index->used = index->emptied = 0;
        index->next.assign(n, -1);
        grow(*index, filled);
        // From the highest slot down, each slot goes to the front of its
        // key's chain.
        const std::size_t mask = index->buckets.size() - 1;
        for (std::size_t s = n; s-- > 0;) {
            if (keyed[k][s] != present) continue;
            const uint32_t hash = hashes[k][s];
            const auto i = static_cast<int32_t>(s);
            bool probed = false;
            std::size_t b = hash & mask;
            for (;; b = (b + 1) & mask) {
                Index::Bucket& bucket = index->buckets[b];
                if (bucket.head == -1) {
                    bucket = Index::Bucket{hash, i};
                    ++index->used;
                    break;
                }
                if (bucket.hash != hash) continue;
                if (!probed) {
                    fillProbe(index->kind, keyOf(index->kind, records_[s]), p);
                    probed = true;
                }
                if (matches(*index, bucket.head, p)) {
                    index->next[s] = bucket.head;
                    bucket.head = i;
                    break;
                }
            }
        }
    };
    if (!large) {
        for (std::size_t k = 0; k < kinds; ++k) build(k);
        return;
    }
    const std::function<void()> jobs[] = {[&] { build(0); }, [&] { build(1); }, [&] { build(2); }, [&] { build(3); }};
    RunAtOnce(jobs, kinds);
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
    std::vector<std::vector<EmployeeRecord>> parts;
    parts.push_back(std::move(records));
    records = {};
    TakeOverParts(std::move(parts));
}

void EmployeeTable::TakeOverParts(std::vector<std::vector<EmployeeRecord>>&& parts) {
    // The records trade places with those of the table's first slots, on
    // all cores for a large table, and what the table held is let go of on
    // a thread of its own: the strings of a whole table take about as long
    // to free as a file takes to read.
    std::vector<std::size_t> starts;  // where each part's records go
    std::size_t n = 0;
    for (const auto& part : parts) starts.push_back(n), n += part.size();
    EnsureSlots(static_cast<int32_t>(n));
    // On the cores that hash the slots' keys, just before they do.
    rebuild([&](std::size_t first, std::size_t end) {
        end = std::min(end, n);
        if (first >= end) return;
        std::size_t k = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), first) - starts.begin()) - 1;
        for (std::size_t i = first; i < end; ++i) {
            while (i - starts[k] >= parts[k].size()) ++k;
            std::swap(records_[i], parts[k][i - starts[k]]);
        }
    });
    std::vector<std::vector<EmployeeRecord>> old = std::move(parts);
    parts = {};
    if (n < 1024) return;
    // Then the memory freed, theirs and what made the new records (the
    // reading's workers), goes back to the system.
    try {
        std::thread([gone = std::move(old)]() mutable {
            gone = {};
            malloc_trim(0);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: freed here, as `old` goes.
    }
}

template <class Accept>
int32_t EmployeeTable::firstOf(const Index& index, const Probe& p, int32_t count, Accept&& accept) const {
    std::size_t b = findBucket(index, p);
    if (b == std::string::npos) return -1;
    for (int32_t i = index.buckets[b].head; i != -1 && i < count; i = index.next[static_cast<std::size_t>(i)])
        if (accept(i)) return i;
    return -1;
}

namespace {
constexpr auto any = [](int32_t) { return true; };
}

int32_t EmployeeTable::FindBadge(std::string_view badge, int32_t count) const {
    count = std::min(count, Slots());
    if (badge.empty()) {
        for (int32_t i = 0; i < count; ++i)
            if (records_[static_cast<std::size_t>(i)].Badge.empty()) return i;
        return -1;
    }
    return firstOf(byBadge_, probeOfText(KeyKind::Badge, badge), count, any);
}

int32_t EmployeeTable::FindBadgeNumber(double number, int32_t count) const {
    count = std::min(count, Slots());
    Probe p;
    p.present = true;
    p.number = number + 0.0;
    p.hash = numberHash(p.number);
    return firstOf(byNumber_, p, count, any);
}

int32_t EmployeeTable::FindIdNumber(std::string_view id, int32_t count) const {
    count = std::min(count, Slots());
    if (id.empty()) {
        for (int32_t i = 0; i < count; ++i)
            if (idPartOf(records_[static_cast<std::size_t>(i)].EmployeeId).empty()) return i;
        return -1;
    }
    return firstOf(byId_, probeOfText(KeyKind::Id, id), count, any);
}

int32_t EmployeeTable::FindFullName(std::string_view fullName, int32_t count) const {
    count = std::min(count, Slots());
    if (fullName.empty()) {
        for (int32_t i = 0; i < count; ++i)
            if (records_[static_cast<std::size_t>(i)].FullName.empty()) return i;
        return -1;
    }
    return firstOf(byName_, probeOfText(KeyKind::Name, fullName), count, any);
}

int32_t EmployeeTable::FindFullNameExact(std::string_view fullName, int32_t count) const {
    count = std::min(count, Slots());
    if (fullName.empty()) return FindFullName(fullName, count);
    return firstOf(byName_, probeOfText(KeyKind::Name, fullName), count,
                   [&](int32_t i) { return records_[static_cast<std::size_t>(i)].FullName == fullName; });
}

}  // namespace velmora
