// A names file rewrite that finds the file changed by another station or
// program since it was read: the writer's own changes are applied to the
// file as it is now, never written over it. Each side's changes are found
// by comparing its records with the file both sides started from (the
// base): records are compared by a fingerprint of everything the names file
// keeps of them, and the runs of records that one side replaced, removed or
// added are carried over into the other side's table at the same place.
// When both sides changed the same records differently, nothing is merged.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/employee_table.h"

namespace velmora::detail {

// Everything of the record that the names file keeps, as one number: equal
// records give equal fingerprints (FullName, which the reader rebuilds, is
// left out).
uint64_t RecordFingerprint(const EmployeeRecord& r);

// One record of the merged table: record `index` of our table or of theirs.
struct MergedRecord {
    bool ours;
    int32_t index;
};

// The records of both sides as one table: the base's records in its order,
// with the runs each side replaced, removed or inserted changed as that side
// changed them. Both sides inserting at one place: theirs first, then ours
// (one copy when they inserted the same). Empty when both sides changed
// overlapping runs of the base differently (or one inserted inside a run the
// other replaced).
std::optional<std::vector<MergedRecord>> MergeRecordChanges(const std::vector<uint64_t>& base,
                                                            const std::vector<uint64_t>& ours,
                                                            const std::vector<uint64_t>& theirs);

}  // namespace velmora::detail
