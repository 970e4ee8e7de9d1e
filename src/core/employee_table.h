// The employee table: one record per employee, kept in slots 0 to MaxUsers.
// Records 0 .. EmployeeCount - 1 are the employees; slots above may hold old
// values and mean nothing.
//
// Badge, ID and name look-ups run on every identification, so the table keeps
// hash indices of those keys. Every change of a record goes through the
// table's own members, which keep the indices current; a look-up returns the
// record that a scan from index 0 upwards would find first.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/datetime.h"

namespace velmora {

struct EmployeeRecord {
    std::string LastName;
    std::string FirstName;
    std::string FullName;    // LastName + ", " + FirstName
    std::string EmployeeId;  // work group, "-", ID number
    std::string Badge;
    int16_t WristEnable{};   // -1 tested, 0 not; any value but 0 is on
    int16_t FootEnable{};
    float WristMin{};        // megohms; 0 or less: the meter decides
    float WristMax{};
    float FootMin{};
    float FootMax{};
    std::string Status;      // leave status letter
    DateValue StatusStart{};
    DateValue StatusStop{};
    std::string Attendance;  // exactly AttendanceLength characters
    std::string CertType;
    DateValue CertExpiration{};
    int16_t CertWarning{};
    std::string Password;    // empty, plain (older files) or hashed
    bool UpdateFlag{};
};

inline constexpr int AttendanceLength = 372;

// Attendance text padded with blanks or cut to exactly AttendanceLength
// characters (characters counted as the program counts them, in UTF-16).
std::string FitAttendance(std::string_view text);

// Letter case as the look-ups and the sort compare it (ASCII, Latin-1,
// Latin Extended-A, Greek and Cyrillic letters).
std::string UpperCaseText(std::string_view text);
std::string LowerCaseText(std::string_view text);

class EmployeeTable {
public:
    // Number of slots (MaxUsers + 1 once sized).
    int32_t Slots() const { return static_cast<int32_t>(records_.size()); }
    // Grows to `slots` slots, keeping every record.
    void EnsureSlots(int32_t slots);

    const EmployeeRecord& operator[](int32_t i) const { return records_.at(static_cast<std::size_t>(i)); }

    // Replaces record i.
    void SetRecord(int32_t i, EmployeeRecord record);
    // Changes record i in place: change(EmployeeRecord&). The indices follow.
    template <class Change>
    void Modify(int32_t i, Change&& change) {
        EmployeeRecord& r = records_.at(static_cast<std::size_t>(i));
        EmployeeRecord before;
        before.Badge = r.Badge;
        before.EmployeeId = r.EmployeeId;
        before.FullName = r.FullName;
        change(r);
        reindex(i, before);
    }
    // Record i takes record j's values (j stays as it was).
    void CopyRecord(int32_t from, int32_t to);
    // Records i+1 .. last-1 move down by one; slot last-1 keeps its values.
    void MoveDown(int32_t i, int32_t last);
    // Records 0 .. n-1 become `records` (moved in); other slots stay.
    void TakeOver(std::vector<EmployeeRecord>&& records);
    // The same of the records of `parts`, one list after another.
    void TakeOverParts(std::vector<std::vector<EmployeeRecord>>&& parts);

    // Look-ups among records 0 .. count-1; -1 when none. Letter case is
    // ignored unless said otherwise.
    int32_t FindBadge(std::string_view badge, int32_t count) const;
    // Badge that is a plain number whose value equals `number`.
    int32_t FindBadgeNumber(double number, int32_t count) const;
    // The part of EmployeeId after its first "-" (the whole ID without "-").
    int32_t FindIdNumber(std::string_view id, int32_t count) const;
    int32_t FindFullName(std::string_view fullName, int32_t count) const;
    // FullName equal with letter case.
    int32_t FindFullNameExact(std::string_view fullName, int32_t count) const;

private:
    enum class KeyKind { Badge, Id, Name, Number };
    // One index: an open-addressing table from a key's hash to the lowest
    // slot holding that key, and per slot the next higher slot with the same
    // key (-1 at the end), so each key's slots form an ascending chain. Keys
    // are not stored: they are compared on the records themselves.
    struct Index {
        explicit Index(KeyKind k) : kind(k) {}
        KeyKind kind;
        struct Bucket {
            uint32_t hash;
            int32_t head;  // -1 empty, -2 emptied
        };
        std::vector<Bucket> buckets;
        std::vector<int32_t> next;
        std::size_t used = 0, emptied = 0;
    };
    struct Probe {
        bool present = false;  // the record has a key of this kind
        uint32_t hash = 0;
        std::string folded;    // letters in one case (text keys)
        double number = 0;     // number key
    };

    Probe probeOf(KeyKind kind, const EmployeeRecord& r) const;
    static std::string_view keyOf(KeyKind kind, const EmployeeRecord& r);
    // As probeOfText, into `p` (whose folded key keeps its buffer).
    void fillProbe(KeyKind kind, std::string_view key, Probe& p) const;
    Probe probeOfText(KeyKind kind, std::string_view key) const;
    bool matches(const Index& index, int32_t slot, const Probe& p) const;
    std::size_t findBucket(const Index& index, const Probe& p) const;  // npos when absent
    void insert(Index& index, const Probe& p, int32_t i);
    void erase(Index& index, const Probe& p, int32_t i);
    void grow(Index& index, std::size_t entries);
    void reindex(int32_t i, const EmployeeRecord& before);
    // Every index made again from the slots; `fill(first, end)`, where
    // given, fills slots first .. end-1 (on any core, slices apart) just
    // before their keys are read.
    void rebuild(const std::function<void(std::size_t first, std::size_t end)>& fill = nullptr);
    template <class Accept>
    int32_t firstOf(const Index& index, const Probe& p, int32_t count, Accept&& accept) const;

    std::vector<EmployeeRecord> records_;
    Index byBadge_{KeyKind::Badge};
    Index byId_{KeyKind::Id};
    Index byName_{KeyKind::Name};
    Index byNumber_{KeyKind::Number};
};

}  // namespace velmora
