// IDs numbered by several threads at once: one number for one ID whichever
// thread asks first, the numbers 0 to n - 1 with none left out, also where
// the lock-free table runs out of room and for IDs too long for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/id_numbers.h"

using velmora::SharedIdNumbers;

TEST(SharedIdNumbers, EveryThreadGetsTheSameNumberForAnIdAndNoneIsLeftOut) {
    // 60,000 IDs against a table sized for a few: most find no room in the
    // lock-free table after its first few thousand. Every tenth is long.
    std::vector<std::string> ids;
    for (int k = 0; k < 60000; ++k)
        ids.push_back(k % 10 == 0 ? "G7-" + std::string(20, 'x') + std::to_string(k) : std::to_string(100000 + k));
    for (const std::size_t expected : {std::size_t{3}, std::size_t{100000}}) {
        SCOPED_TRACE(expected);
        SharedIdNumbers numbers(expected);
        constexpr int threads = 8;
        std::vector<std::vector<std::uint32_t>> given(threads, std::vector<std::uint32_t>(ids.size()));
        std::vector<std::thread> running;
        for (int t = 0; t < threads; ++t)
            running.emplace_back([&, t] {
                // Each thread in an order of its own, every ID asked twice.
                std::vector<std::size_t> order(ids.size());
                for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
                std::shuffle(order.begin(), order.end(), std::mt19937(static_cast<unsigned>(t)));
                for (int pass = 0; pass < 2; ++pass)
                    for (const std::size_t k : order) {
                        const std::uint32_t n = numbers.Number(ids[k]);
                        if (pass == 1 && n != given[t][k]) given[t][k] = UINT32_MAX;  // changed its mind
                        if (pass == 0) given[t][k] = n;
                    }
            });
        for (std::thread& t : running) t.join();
        EXPECT_EQ(numbers.Count(), ids.size());
        std::vector<bool> used(ids.size(), false);
        for (std::size_t k = 0; k < ids.size(); ++k) {
            for (int t = 1; t < threads; ++t) ASSERT_EQ(given[t][k], given[0][k]) << ids[k];
            ASSERT_LT(given[0][k], ids.size()) << ids[k];
            ASSERT_FALSE(used[given[0][k]]) << ids[k];
            used[given[0][k]] = true;
        }
    }
}

TEST(SharedIdNumbers, ANewTableNumbersFromNothingOnTheSameThread) {
    // The long ID is numbered through the locked table, whose numbers the
    // thread keeps: the second table must not take them for its own.
    const std::string longId(40, 'a');
    {
        SharedIdNumbers numbers(0);
        EXPECT_EQ(numbers.Number("A"), 0u);
        EXPECT_EQ(numbers.Number(longId), 1u);
    }
    SharedIdNumbers numbers(0);
    EXPECT_EQ(numbers.Number(longId), 0u);
    EXPECT_EQ(numbers.Number("A"), 1u);
    EXPECT_EQ(numbers.Number(longId), 0u);
}
