#include "core/names_reapply.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace velmora::detail {

namespace {

// A quick 64-bit hash, fed field by field; the fields' lengths go in as
// well, so that text moving from one field into the next changes it.
class Hasher {
public:
    void add(std::string_view s) {
        addWord(s.size());
        const char* p = s.data();
        std::size_t n = s.size();
        for (; n >= 8; p += 8, n -= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            addWord(w);
        }
        uint64_t tail = 0;
        std::memcpy(&tail, p, n);
        addWord(tail);
    }
    template <class T>
    void addValue(T v) {
        uint64_t w = 0;
        static_assert(sizeof(T) <= 8);
        std::memcpy(&w, &v, sizeof(T));
        addWord(w);
    }
    uint64_t value() const {
        uint64_t h = h_;
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        return h;
    }

private:
    void addWord(uint64_t w) {
        h_ ^= w + 0x9e3779b97f4a7c15ull + (h_ << 6) + (h_ >> 2);
        h_ *= 0xc2b2ae3d27d4eb4full;
        h_ ^= h_ >> 29;
    }
    uint64_t h_ = 0x243f6a8885a308d3ull;
};

// Base records [a0, a1) replaced by records [x0, x1) of one side.
struct Hunk {
    std::size_t a0, a1, x0, x1;
};

// The runs in which `x` differs from `a`: common runs at both ends, then
// records that occur once on each side as fixed points (the longest run of
// them in the same order on both sides), and the same again in every gap.
std::vector<Hunk> diffRecords(const std::vector<uint64_t>& a, const std::vector<uint64_t>& x) {
    std::vector<Hunk> raw;
    std::vector<Hunk> stack{{0, a.size(), 0, x.size()}};
    struct Count {
        uint32_t inA = 0, inX = 0;
        std::size_t atA = 0, atX = 0;
    };
    std::unordered_map<uint64_t, Count> counts;
    std::vector<std::pair<std::size_t, std::size_t>> unique;
    while (!stack.empty()) {
        Hunk r = stack.back();
        stack.pop_back();
        while (r.a0 < r.a1 && r.x0 < r.x1 && a[r.a0] == x[r.x0]) ++r.a0, ++r.x0;
        while (r.a1 > r.a0 && r.x1 > r.x0 && a[r.a1 - 1] == x[r.x1 - 1]) --r.a1, --r.x1;
        if (r.a0 == r.a1 && r.x0 == r.x1) continue;
        if (r.a0 == r.a1 || r.x0 == r.x1) {
            raw.push_back(r);
            continue;
        }
        counts.clear();
        counts.reserve(r.a1 - r.a0);
        for (std::size_t i = r.a0; i < r.a1; ++i) {
            Count& c = counts[a[i]];
            ++c.inA;
            c.atA = i;
        }
        for (std::size_t j = r.x0; j < r.x1; ++j) {
            auto it = counts.find(x[j]);
            if (it == counts.end()) continue;
            ++it->second.inX;
            it->second.atX = j;
        }
        unique.clear();
        for (std::size_t i = r.a0; i < r.a1; ++i) {
            const Count& c = counts[a[i]];
            if (c.inA == 1 && c.inX == 1) unique.emplace_back(i, c.atX);
        }
        // The longest run of them whose places in x increase as well.
        std::vector<std::size_t> tails, previous(unique.size(), SIZE_MAX);
        for (std::size_t k = 0; k < unique.size(); ++k) {
            auto pos = std::lower_bound(tails.begin(), tails.end(), unique[k].second,
                                        [&](std::size_t t, std::size_t v) { return unique[t].second < v; });
            if (pos != tails.begin()) previous[k] = *(pos - 1);
            if (pos == tails.end()) tails.push_back(k);
            else *pos = k;
        }
        if (tails.empty()) {
            raw.push_back(r);
            continue;
        }
        std::vector<std::size_t> fixed;
        for (std::size_t k = tails.back(); k != SIZE_MAX; k = previous[k]) fixed.push_back(k);
        std::reverse(fixed.begin(), fixed.end());
        std::size_t pa = r.a0, px = r.x0;
        for (std::size_t k : fixed) {
            stack.push_back({pa, unique[k].first, px, unique[k].second});
            pa = unique[k].first + 1;
            px = unique[k].second + 1;
        }
        stack.push_back({pa, r.a1, px, r.x1});
    }
    std::sort(raw.begin(), raw.end(), [](const Hunk& l, const Hunk& r) {
        return l.a0 != r.a0 ? l.a0 < r.a0 : l.x0 < r.x0;
    });
    // Runs that touch on both sides are one change.
    std::vector<Hunk> hunks;
    for (const Hunk& h : raw) {
        if (!hunks.empty() && hunks.back().a1 == h.a0 && hunks.back().x1 == h.x0) {
            hunks.back().a1 = h.a1;
            hunks.back().x1 = h.x1;
        } else {
            hunks.push_back(h);
        }
    }
    return hunks;
}

struct Edit {
    Hunk h;
    bool ours;
    bool dropped = false;
};

bool sameRecords(const std::vector<uint64_t>& ours, const Hunk& o, const std::vector<uint64_t>& theirs,
                 const Hunk& t) {
    return o.x1 - o.x0 == t.x1 - t.x0 && std::equal(ours.begin() + static_cast<std::ptrdiff_t>(o.x0),
                                                    ours.begin() + static_cast<std::ptrdiff_t>(o.x1),
                                                    theirs.begin() + static_cast<std::ptrdiff_t>(t.x0));
}

}  // namespace

uint64_t RecordFingerprint(const EmployeeRecord& r) {
    Hasher h;
    h.add(r.LastName);
    h.add(r.FirstName);
    h.add(r.EmployeeId);
    h.add(r.Badge);
    h.addValue(r.WristEnable);
    h.addValue(r.FootEnable);
    h.addValue(r.WristMin);
    h.addValue(r.WristMax);
    h.addValue(r.FootMin);
    h.addValue(r.FootMax);
    h.add(r.Status);
    h.addValue(r.StatusStart);
    h.addValue(r.StatusStop);
    h.add(r.Attendance);
    h.add(r.CertType);
    h.addValue(r.CertExpiration);
    h.addValue(r.CertWarning);
    h.add(r.Password);
    h.addValue(r.UpdateFlag);
    return h.value();
}

std::optional<std::vector<MergedRecord>> MergeRecordChanges(const std::vector<uint64_t>& base,
                                                            const std::vector<uint64_t>& ours,
                                                            const std::vector<uint64_t>& theirs) {
    const std::vector<Hunk> ho = diffRecords(base, ours), ht = diffRecords(base, theirs);

    // Overlapping changes: the same change twice is taken once (ours, so
    // every record of ours is in the result); any other is a conflict.
    std::vector<Edit> edits;
    edits.reserve(ho.size() + ht.size());
    for (const Hunk& h : ho) edits.push_back({h, true});
    const std::size_t firstTheirs = edits.size();
    for (const Hunk& h : ht) edits.push_back({h, false});
    for (std::size_t k = 0; k < firstTheirs; ++k) {
        const Hunk& o = edits[k].h;
        // Their runs that start before ours ends, found by their start.
        auto from = std::lower_bound(edits.begin() + static_cast<std::ptrdiff_t>(firstTheirs), edits.end(), o.a0,
                                     [](const Edit& e, std::size_t v) { return e.h.a1 < v; });
        for (auto it = from; it != edits.end() && it->h.a0 <= o.a1; ++it) {
            const Hunk& t = it->h;
            const bool oInsert = o.a0 == o.a1, tInsert = t.a0 == t.a1;
            bool clash;
            if (!oInsert && !tInsert) clash = o.a0 < t.a1 && t.a0 < o.a1;
            else if (oInsert && tInsert) clash = false;
            else if (oInsert) clash = t.a0 < o.a0 && o.a0 < t.a1;
            else clash = o.a0 < t.a0 && t.a0 < o.a1;
            const bool same = o.a0 == t.a0 && o.a1 == t.a1 && sameRecords(ours, o, theirs, t);
            if (same && (clash || (oInsert && tInsert))) {
                it->dropped = true;
                continue;
            }
            if (clash) return std::nullopt;
        }
    }
    edits.erase(std::remove_if(edits.begin(), edits.end(), [](const Edit& e) { return e.dropped; }), edits.end());
    // In base order; at one place insertions come before a replaced run,
    // and theirs before ours.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& l, const Edit& r) {
        if (l.h.a0 != r.h.a0) return l.h.a0 < r.h.a0;
        const bool li = l.h.a0 == l.h.a1, ri = r.h.a0 == r.h.a1;
        if (li != ri) return li;
        return !l.ours && r.ours;
    });

    // Where each base record that we left as it was stands in our table.
    std::vector<int32_t> ourIndexOfBase(base.size(), -1);
    {
        std::size_t a = 0, x = 0;
        for (const Hunk& h : ho) {
            for (; a < h.a0; ++a, ++x) ourIndexOfBase[a] = static_cast<int32_t>(x);
            a = h.a1;
            x = h.x1;
        }
        for (; a < base.size(); ++a, ++x) ourIndexOfBase[a] = static_cast<int32_t>(x);
    }

    std::vector<MergedRecord> merged;
    merged.reserve(std::max(ours.size(), theirs.size()) + 16);
    std::size_t at = 0;
    auto keepBase = [&](std::size_t until) {
        for (; at < until; ++at) merged.push_back({true, ourIndexOfBase[at]});
    };
    for (const Edit& e : edits) {
        keepBase(e.h.a0);
        for (std::size_t x = e.h.x0; x < e.h.x1; ++x) merged.push_back({e.ours, static_cast<int32_t>(x)});
        at = std::max(at, e.h.a1);
    }
    keepBase(base.size());
    return merged;
}

}  // namespace velmora::detail
