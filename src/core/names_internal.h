// Shared between the names file code and its upkeep routines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::detail {

// One read or write of the names file at a time (see names.cpp).
bool NamesBusy();
void SetNamesBusy(bool busy);
const char* NamesBusyText();
// The whole file: two header lines and the lines of the records in `order`,
// in the writer's encoding.
std::string EncodeNamesFileFor(const char* header1, const char* header2, const std::vector<int32_t>& order);

}  // namespace velmora::detail
