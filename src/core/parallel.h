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
// taken on the caller's thread in the order the jobs were handed in:
//   OrderedJobs jobs(4);
//   jobs.Add([&] { ...on a worker... }, [&] { ...here, in order... });
//   jobs.Finish();
// At most `ahead` jobs are under way: Add first takes the ends of the
// oldest ones. A job's work must touch nothing another job's work touches
// while both may run. What a work or an end throws is thrown by Add or
// Finish once the workers have stopped; the jobs after it are dropped.
// Without a worker thread to be had, each job is done in Add.
class OrderedJobs {
public:
    explicit OrderedJobs(std::size_t workers, std::size_t ahead = 0);
    ~OrderedJobs();
    OrderedJobs(const OrderedJobs&) = delete;
    OrderedJobs& operator=(const OrderedJobs&) = delete;

    std::size_t Workers() const { return threads_.size(); }
    void Add(std::function<void()> work, std::function<void()> end);
    // Takes the ends of every job handed in.
    void Finish();

private:
    struct Job {
        std::function<void()> work, end;
        bool done = false;
        std::exception_ptr thrown;
    };
    void serve();
    void takeOldest();
    void stop();

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<Job> jobs_;        // under way, oldest first
    std::size_t next_ = 0;        // the first job of jobs_ no worker took yet
    std::size_t ahead_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace velmora
