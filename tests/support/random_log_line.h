// Lines of LOG.TXT for the random tests of its readers: pieces of records
// strung together, a real record with a few changes, or raw bytes.
#pragma once

#include <random>
#include <string>

namespace velmora::vtest {

std::string RandomLogLine(std::mt19937& rng);

}  // namespace velmora::vtest
