// Work that falls into independent parts, done on several cores at once.
#pragma once

#include <cstddef>
#include <functional>

namespace velmora {

// Calls part(first, end) for slices of [0, count) that together cover it,
// each on a thread of its own when the work is large enough to be worth
// one (at least `grain` items a slice), and returns when all are done.
// The parts must not touch what another part touches. What a part throws
// is thrown here once all are done.
void ForEachSlice(std::size_t count, std::size_t grain, const std::function<void(std::size_t first, std::size_t end)>& part);

// Calls every job, all at once on threads of their own (the first here),
// and returns when all are done; what a job throws is thrown here then.
void RunAtOnce(const std::function<void()>* jobs, std::size_t count);

}  // namespace velmora
