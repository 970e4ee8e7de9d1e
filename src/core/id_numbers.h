// Employee IDs numbered 0, 1, 2, ... in the order they first come, so that
// a report can keep what it knows of each ID in plain arrays.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// An open table of the IDs' hashes (a log names the same few thousand IDs
// on every line). An ID of up to 16 bytes is kept in its slot, so that
// finding it touches one cache line; longer ones are kept one after
// another in one string. For one thread.
class IdNumbers {
public:
    static std::size_t Hash(std::string_view id) { return std::hash<std::string_view>{}(id); }
    // The number of `id`, whose Hash is `hash`; `isNew` tells whether it came for the first time.
    std::uint32_t Number(std::string_view id, std::size_t hash, bool& isNew);

private:
    struct Slot {
        std::size_t hash = 0;
        std::uint32_t number = 0;  // the ID's number + 1; 0: the slot is free
        std::uint32_t size = 0;
        union {
            char text[16];
            std::size_t at;  // where in long_ a longer ID stands
        };
        Slot() : text{} {}
    };
    std::string_view text(const Slot& s) const;
    void grow();

    std::vector<Slot> slots_;
    std::string long_;
    std::uint32_t count_ = 0;
};

// The same for several threads at once, one number for one ID whichever
// thread asks. The IDs of up to 16 bytes go in one table that every thread
// reads and fills without a lock, sized once for about twice the IDs
// expected (the employees, say). An ID that finds no room near its place
// there, and every longer one, goes to a second table cut in shards by
// hash, each under a lock of its own, of which each thread keeps the
// numbers it was given.
class SharedIdNumbers {
public:
    explicit SharedIdNumbers(std::size_t expected);
    ~SharedIdNumbers();
    SharedIdNumbers(const SharedIdNumbers&) = delete;
    SharedIdNumbers& operator=(const SharedIdNumbers&) = delete;

    std::uint32_t Number(std::string_view id) { return Number(id, IdNumbers::Hash(id)); }
    // The same for an ID whose IdNumbers::Hash is `hash`.
    std::uint32_t Number(std::string_view id, std::size_t hash);
    // Asks for the place an ID of that hash is looked for first, ahead of
    // its Number: of a table larger than a core's cache, most of the cost
    // of a look-up is the wait for that place.
    void Prefetch(std::size_t hash) const { __builtin_prefetch(&slots_[hash & mask_]); }
    // How many IDs have a number.
    std::uint32_t Count() const { return next_.load(std::memory_order_relaxed); }

private:
    // A slot of the first table: empty, being written by the thread that
    // took it, or holding an ID and its number.
    enum : std::uint32_t { Empty = 0, Writing = 1, Ready = 2 };
    struct alignas(32) Slot {
        std::atomic<std::uint32_t> state{Empty};
        std::uint32_t hash = 0;  // the high half of the ID's hash
        std::uint32_t number = 0;
        std::uint32_t size = 0;
        char text[16] = {};
    };
    // How far from its place an ID of the first table may stand.
    static constexpr std::size_t Reach = 64;
    std::uint32_t numberLocked(std::string_view id, std::size_t hash);

    std::unique_ptr<Slot[]> slots_;
    std::size_t mask_ = 0;

    static constexpr std::size_t ShardCount = 64;
    struct alignas(64) Shard {
        std::mutex lock;
        IdNumbers ids;
        std::vector<std::uint32_t> numbers;  // the numbers of the shard's IDs
    };
    const std::uint64_t serial_;  // tells a thread's numbers of this table from those of an earlier one
    std::array<Shard, ShardCount> shards_;
    std::atomic<std::uint32_t> next_{0};
};

}  // namespace velmora
