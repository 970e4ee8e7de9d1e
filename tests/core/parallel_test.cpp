// Work done on worker threads with its ends taken in order on the caller's
// thread: many jobs of uneven length, a work that throws, no worker at all.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/parallel.h"

using velmora::OrderedJobs;

TEST(OrderedJobs, EndsComeInTheOrderTheJobsWereHandedInOnTheCallersThread) {
    std::vector<int> done(300, 0), ended;
    std::atomic<int> running{0}, mostAtOnce{0}, underWay{0};
    int mostUnderWay = 0;
    const std::thread::id caller = std::this_thread::get_id();
    bool allHere = true;
    std::mt19937 rng(5);
    {
        OrderedJobs jobs(4, 6);
        for (int k = 0; k < 300; ++k) {
            const int pause = static_cast<int>(rng() % 300);
            mostUnderWay = std::max(mostUnderWay, ++underWay);
            jobs.Add(
                [&, k, pause] {
                    const int now = ++running;
                    for (int seen = mostAtOnce; now > seen && !mostAtOnce.compare_exchange_weak(seen, now);) {
                    }
                    std::this_thread::sleep_for(std::chrono::microseconds(pause));
                    done[static_cast<std::size_t>(k)] = k + 1;
                    --running;
                },
                [&, k] {
                    --underWay;
                    allHere = allHere && std::this_thread::get_id() == caller;
                    EXPECT_EQ(done[static_cast<std::size_t>(k)], k + 1);
                    ended.push_back(k);
                });
        }
        jobs.Finish();
    }
    ASSERT_EQ(ended.size(), 300u);
    for (int k = 0; k < 300; ++k) EXPECT_EQ(ended[static_cast<std::size_t>(k)], k);
    EXPECT_TRUE(allHere);
    EXPECT_LE(mostAtOnce.load(), 4);
    EXPECT_LE(mostUnderWay, 7);  // six under way and the one being handed in
}

TEST(OrderedJobs, AWorkThatThrowsEndsTheJobsAndIsThrownToTheCaller) {
    for (std::size_t workers : {0u, 3u}) {
        std::vector<int> ended;
        OrderedJobs jobs(workers);
        auto run = [&] {
            for (int k = 0; k < 50; ++k)
                jobs.Add(
                    [k] {
                        if (k == 20) throw std::runtime_error("job 20");
                    },
                    [&, k] { ended.push_back(k); });
            jobs.Finish();
        };
        EXPECT_THROW(run(), std::runtime_error) << workers;
        ASSERT_EQ(ended.size(), 20u) << workers;  // the ends before it, in order
        EXPECT_EQ(ended.back(), 19);
    }
}

// With the ends on the workers: still one end at a time, in order, each
// after its work, while the caller only hands jobs in.
TEST(OrderedJobs, EndsOnTheWorkersComeOneAtATimeInOrder) {
    std::vector<int> done(500, 0), ended;
    std::atomic<int> ending{0};
    bool overlapped = false, early = false;
    std::mt19937 rng(9);
    OrderedJobs jobs(5, 8, true);
    for (int k = 0; k < 500; ++k) {
        const int pause = static_cast<int>(rng() % 200);
        jobs.Add(
            [&, k, pause] {
                std::this_thread::sleep_for(std::chrono::microseconds(pause));
                done[static_cast<std::size_t>(k)] = 1;
            },
            [&, k, pause] {
                overlapped = overlapped || ++ending > 1;
                early = early || done[static_cast<std::size_t>(k)] != 1;
                std::this_thread::sleep_for(std::chrono::microseconds(pause / 4));
                ended.push_back(k);
                --ending;
            });
    }
    jobs.Finish();
    ASSERT_EQ(ended.size(), 500u);
    for (int k = 0; k < 500; ++k) EXPECT_EQ(ended[static_cast<std::size_t>(k)], k);
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(early);

    // An end that throws: the later ones are not taken, the caller gets it.
    std::vector<int> taken;
    OrderedJobs failing(3, 0, true);
    auto run = [&] {
        for (int k = 0; k < 100; ++k)
            failing.Add([] {}, [&, k] {
                if (k == 30) throw std::runtime_error("end 30");
                taken.push_back(k);
            });
        failing.Finish();
    };
    EXPECT_THROW(run(), std::runtime_error);
    EXPECT_EQ(taken.size(), 30u);
}
