#pragma once

#include <string>

#include "core/datetime.h"

namespace velmora {

// The date as people see it: the host locale's short-date pattern (d dd M MM
// yy yyyy, quoted literals, '' is a quote; other letter runs stay as they are).
std::string DisplayShortDate(DateValue date);

}  // namespace velmora
