/*
 * Splits work over threads in two ways: a blocking fan-out, where ForEachSlice cuts a range into
 * jobs and hands them to RunAtOnce, and OrderedJobs, a queue whose works run in parallel while
 * their ends run one after another from the front. One mutex guards the queue's state; wake_
 * rouses the workers and done_ the caller. A failure sets thrown_ and stopping_, and waitUntil
 * throws it on the caller's thread.
 */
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
    // Nothing may leave a thread's function, or the program would be terminated. Each job writes
    // its own slot of thrown, so no lock is needed before the joins.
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
    // Job 0 runs on the caller after the others were started, so count jobs need at most count - 1
    // threads.
    if (count > 0) run(0);
    for (std::thread& t : threads) t.join();
    for (const std::exception_ptr& e : thrown)
        if (e) std::rethrow_exception(e);
}

void ForEachSlice(std::size_t count, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& part) {
    // hardware_concurrency may answer 0 when the number is unknown.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    // The division rounds down, so several slices hold at least grain items each: 1000 items with
    // grain 300 on 8 cores give 3 slices, [0, 333), [333, 666) and [666, 1000). No items still
    // give one call, part(0, 0).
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

OrderedJobs::OrderedJobs(std::size_t workers, std::size_t ahead, bool endsOnWorkers)
    : ahead_(ahead ? ahead : workers + 2), aheadByWorkers_(ahead == 0), endsOnWorkers_(endsOnWorkers) {
    spawn(workers);
}

std::size_t OrderedJobs::spawn(std::size_t workers) {
    std::size_t started = 0;
    for (; started < workers; ++started) {
        try {
            threads_.emplace_back([this] { serve(); });
        } catch (const std::system_error&) {
            break;  // fewer threads to be had
        }
    }
    return started;
}

void OrderedJobs::AddWorkers(std::size_t workers) {
    const std::size_t started = spawn(workers);
    if (!aheadByWorkers_ || started == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    ahead_ += started;
}

OrderedJobs::~OrderedJobs() { stopAll(); }

void OrderedJobs::stopAll() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        wake_.notify_all();
    }
    // Joined without the lock, which the workers need to leave serve. Clearing threads_ lets the
    // destructor call this again after a failure.
    for (std::thread& t : threads_) t.join();
    threads_.clear();
}

void OrderedJobs::fail(std::exception_ptr thrown) {
    if (!thrown_) thrown_ = thrown;
    stopping_ = true;
    wake_.notify_all();
    done_.notify_all();
}

void OrderedJobs::endOldest(std::unique_lock<std::mutex>& lock) {
    // ending_ keeps other threads from ending or removing this front job while the lock is open.
    Job& job = jobs_.front();
    ending_ = true;
    std::exception_ptr thrown = job.thrown;
    lock.unlock();
    if (!thrown) {
        try {
            job.end();
        } catch (...) {
            thrown = std::current_exception();
        }
    }
    lock.lock();
    ending_ = false;
    jobs_.pop_front();
    // Positions shift with the front gone: a next_ of 3 becomes 2.
    --next_;
    if (thrown) fail(thrown);
    done_.notify_all();
}

void OrderedJobs::serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || next_ < jobs_.size(); });
        if (stopping_) return;
        // A deque keeps its other elements in place as it grows at the back
        // and as its front goes.
        Job& job = jobs_[next_++];
        lock.unlock();
        std::exception_ptr thrown;
        try {
            job.work();
        } catch (...) {
            thrown = std::current_exception();
        }
        lock.lock();
        job.thrown = thrown;
        job.done = true;
        // The oldest done jobs are ended by whichever worker finds them so.
        if (endsOnWorkers_)
            while (!stopping_ && !ending_ && !jobs_.empty() && jobs_.front().done) endOldest(lock);
        done_.notify_all();
    }
}

void OrderedJobs::waitUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready) {
    // While ready fails, jobs_ is not empty: Add waits with at least ahead_ jobs (1 or more),
    // Finish with one or more. So front() is valid.
    while (!thrown_ && !ready()) {
        if (!endsOnWorkers_ && jobs_.front().done && !ending_) endOldest(lock);
        else done_.wait(lock);
    }
    if (!thrown_) return;
    const std::exception_ptr thrown = thrown_;
    // stopAll takes the mutex itself, so it must be free here.
    lock.unlock();
    stopAll();  // no work runs on once the caller has it
    std::rethrow_exception(thrown);
}

void OrderedJobs::Add(std::function<void()> work, std::function<void()> end) {
    if (threads_.empty()) {
        work();
        end();
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    waitUntil(lock, [&] { return jobs_.size() < ahead_; });
    jobs_.push_back(Job{std::move(work), std::move(end)});
    wake_.notify_one();
}

void OrderedJobs::Finish() {
    if (threads_.empty()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    waitUntil(lock, [&] { return jobs_.empty(); });
}

}  // namespace velmora
