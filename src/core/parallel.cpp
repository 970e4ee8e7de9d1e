#include "core/parallel.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace velmora {

void RunAtOnce(const std::function<void()>* jobs, std::size_t count) {
    // What a job throws is caught on its thread and thrown again here, once
    // every job has ended: the first job's first.
    std::vector<std::exception_ptr> thrown(count);
    auto run = [jobs, &thrown](std::size_t k) {
        try {
            jobs[k]();
        } catch (...) {
            thrown[k] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(count);
    for (std::size_t k = 1; k < count; ++k) {
        try {
            threads.emplace_back(run, k);
        } catch (const std::system_error&) {
            run(k);  // no thread to be had: done here
        }
    }
    if (count > 0) run(0);
    for (std::thread& t : threads) t.join();
    for (const std::exception_ptr& e : thrown)
        if (e) std::rethrow_exception(e);
}

void ForEachSlice(std::size_t count, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& part) {
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t slices = std::max<std::size_t>(1, std::min(cores, count / std::max<std::size_t>(grain, 1)));
    if (slices == 1) {
        part(0, count);
        return;
    }
    std::vector<std::function<void()>> jobs;
    jobs.reserve(slices);
    for (std::size_t s = 0; s < slices; ++s) {
        const std::size_t first = count * s / slices, end = count * (s + 1) / slices;
        jobs.emplace_back([&part, first, end] { part(first, end); });
    }
    RunAtOnce(jobs.data(), jobs.size());
}

}  // namespace velmora
