#include "core/id_numbers.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace velmora {

std::uint32_t IdNumbers::Number(std::string_view id, std::size_t hash, bool& isNew) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& s = slots_[i];
        if (s.number == 0) {
            s.hash = hash;
            s.number = ++count_;
            s.size = static_cast<std::uint32_t>(id.size());
            if (id.size() <= sizeof s.text) {
                std::copy(id.begin(), id.end(), s.text);
            } else {
                s.at = long_.size();
                long_ += id;
            }
            isNew = true;
            return s.number - 1;
        }
        if (s.hash == hash && s.size == id.size() && text(s) == id) {
            isNew = false;
            return s.number - 1;
        }
    }
}

std::string_view IdNumbers::text(const Slot& s) const {
    return s.size <= sizeof s.text ? std::string_view(s.text, s.size) : std::string_view(long_).substr(s.at, s.size);
}

void IdNumbers::grow() {
    std::vector<Slot> old(std::max<std::size_t>(1024, slots_.size() * 2));
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
        if (s.number == 0) continue;
        std::size_t i = s.hash & mask;
        while (slots_[i].number != 0) i = (i + 1) & mask;
        slots_[i] = s;
    }
}

namespace {

// The numbers a thread was given by the locked table of one SharedIdNumbers.
struct NumbersSeen {
    std::uint64_t serial = 0;  // of the table whose numbers it holds
    IdNumbers ids;
    std::vector<std::uint32_t> numbers;
};

std::atomic<std::uint64_t> serials{0};
thread_local NumbersSeen seen;

}  // namespace

SharedIdNumbers::SharedIdNumbers(std::size_t expected)
    : serial_(serials.fetch_add(1, std::memory_order_relaxed) + 1) {
    std::size_t size = 16384;
    while (size < 2 * expected && size < (std::size_t{1} << 22)) size *= 2;
    slots_ = std::make_unique<Slot[]>(size);
    mask_ = size - 1;
}

SharedIdNumbers::~SharedIdNumbers() {
    // The thread that made the table may have asked too (where there were
    // no other threads to be had): what it keeps of it goes with it.
    if (seen.serial == serial_) seen = NumbersSeen{};
}

std::uint32_t SharedIdNumbers::Number(std::string_view id, std::size_t hash) {
    if (id.size() <= sizeof(Slot::text)) {
        const auto high = static_cast<std::uint32_t>(hash >> 32);
        std::size_t i = hash & mask_;
        // The slots from the ID's place on are taken one after another and
        // never given up, so an ID stands in the first one it finds empty,
        // or before it.
        for (std::size_t k = 0; k < Reach; ++k, i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            std::uint32_t state = s.state.load(std::memory_order_acquire);
            if (state == Empty) {
                if (s.state.compare_exchange_strong(state, Writing, std::memory_order_acquire)) {
                    const std::uint32_t number = next_.fetch_add(1, std::memory_order_relaxed);
                    s.hash = high;
                    s.size = static_cast<std::uint32_t>(id.size());
                    std::memcpy(s.text, id.data(), id.size());
                    s.number = number;
                    s.state.store(Ready, std::memory_order_release);
                    return number;
                }
                // Another thread took it first: `state` is what it holds now.
            }
            for (int spins = 0; state == Writing; ++spins) {
                if (spins >= 64) std::this_thread::yield();
                state = s.state.load(std::memory_order_acquire);
            }
            if (s.hash == high && s.size == id.size() && std::memcmp(s.text, id.data(), id.size()) == 0)
                return s.number;
        }
    }
    // No room near its place: no slot there will ever be free again, so the
    // ID is asked for here every time.
    return numberLocked(id, hash);
}

std::uint32_t SharedIdNumbers::numberLocked(std::string_view id, std::size_t hash) {
    NumbersSeen& own = seen;
    if (own.serial != serial_) own = NumbersSeen{}, own.serial = serial_;
    bool isNew = false;
    const std::uint32_t at = own.ids.Number(id, hash, isNew);
    if (!isNew) return own.numbers[at];
    Shard& shard = shards_[(hash >> 7) % ShardCount];
    std::lock_guard<std::mutex> hold(shard.lock);
    const std::uint32_t inShard = shard.ids.Number(id, hash, isNew);
    if (isNew) shard.numbers.push_back(next_.fetch_add(1, std::memory_order_relaxed));
    own.numbers.push_back(shard.numbers[inShard]);
    return own.numbers.back();
}

}  // namespace velmora
