// Work that falls into independent parts, done on several cores at once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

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

// Jobs done on worker threads while the caller goes on, each job's end
// taken in the order the jobs were handed in:
//   OrderedJobs jobs(4);
//   jobs.Add([&] { ...on a worker... }, [&] { ...in order... });
//   jobs.Finish();
// The ends are taken on the caller's thread (within Add and Finish), or
// with `endsOnWorkers` by the workers, one end at a time, while the caller
// goes on handing in jobs. At most `ahead` jobs are under way (handed in
// and not ended). A job's work must touch nothing another job's work
// touches while both may run; its end may touch what the other ends touch.
// What a work or an end throws is thrown by Add or Finish once the
// workers have stopped; the jobs after it are dropped. Without a worker
// thread to be had, each job is done and ended in Add.
class OrderedJobs {
public:
    explicit OrderedJobs(std::size_t workers, std::size_t ahead = 0, bool endsOnWorkers = false);
    ~OrderedJobs();
    OrderedJobs(const OrderedJobs&) = delete;
    OrderedJobs& operator=(const OrderedJobs&) = delete;

    std::size_t Workers() const { return threads_.size(); }
    // More workers, for when the cores that other work had are free; with
    // `ahead` given at the start as 0, as many more jobs may be under way.
    // From the thread that hands in the jobs.
    void AddWorkers(std::size_t workers);
    void Add(std::function<void()> work, std::function<void()> end);
    // Waits until every job handed in has ended.
    void Finish();

private:
    struct Job {
        std::function<void()> work, end;
        bool done = false;
        std::exception_ptr thrown;
    };
    void serve();
    // Starts up to `workers` threads; how many it could.
    std::size_t spawn(std::size_t workers);
    // Ends the oldest job, whose work is done; with the lock held, which is
    // let go while its end runs.
    void endOldest(std::unique_lock<std::mutex>& lock);
    void fail(std::exception_ptr thrown);
    // Waits, taking the ends that are due here, until `ready` holds (with
    // the lock held); throws what a job threw instead.
    void waitUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready);
    void stopAll();

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<Job> jobs_;  // under way, oldest first; the oldest stays while its end runs
    std::size_t next_ = 0;  // the first job of jobs_ no worker took yet
    std::size_t ahead_;
    bool aheadByWorkers_;  // ahead_ is the workers + 2
    bool endsOnWorkers_;
    bool ending_ = false;   // an end is running
    bool stopping_ = false;
    std::exception_ptr thrown_;
    std::vector<std::thread> threads_;
};

}  // namespace velmora
