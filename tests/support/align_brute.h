// The plain offset search the alignment is held against: the coverage of each track as merged
// spans, and the overlap computed afresh at every millisecond offset of the range. The best
// offset is the one with the greatest overlap, nearest 0 among equals, and of d and -d the
// negative one.
#pragma once
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace brute {

struct Span {
    int64_t lo, hi;
};

using Cues = std::vector<std::pair<int32_t, int32_t>>;

// The union of the cues with end > start.
inline std::vector<Span> coverage(const Cues &cues) {
    std::vector<Span> s;
    for (const auto &[start, end] : cues)
        if (end > start) s.push_back({start, end});
    std::sort(s.begin(), s.end(), [](const Span &a, const Span &b) { return a.lo < b.lo; });
    std::vector<Span> out;
    for (const Span &x : s) {
        if (!out.empty() && x.lo <= out.back().hi) out.back().hi = std::max(out.back().hi, x.hi);
        else out.push_back(x);
    }
    return out;
}

inline int64_t length(const std::vector<Span> &s) {
    int64_t total = 0;
    for (const Span &x : s) total += x.hi - x.lo;
    return total;
}

// |(ref + d) ∩ trk| by one merge walk.
inline int64_t overlap(const std::vector<Span> &ref, const std::vector<Span> &trk, int64_t d) {
    int64_t total = 0;
    size_t i = 0, j = 0;
    while (i < ref.size() && j < trk.size()) {
        const int64_t lo = std::max(ref[i].lo + d, trk[j].lo), hi = std::min(ref[i].hi + d, trk[j].hi);
        if (hi > lo) total += hi - lo;
        if (ref[i].hi + d < trk[j].hi) ++i;
        else ++j;
    }
    return total;
}

struct Best {
    int64_t offset = 0;
    int64_t overlap = -1;
};

inline Best best_offset(const std::vector<Span> &ref, const std::vector<Span> &trk, int64_t range) {
    Best best;
    // From 0 outwards, -d before d: the first greatest value found is the one to keep.
    for (int64_t a = 0; a <= range; ++a) {
        for (const int64_t d : {-a, a}) {
            const int64_t v = overlap(ref, trk, d);
            if (v > best.overlap) best = {d, v};
            if (a == 0) break;
        }
    }
    return best;
}

// The same best offset for tracks of tiny cues over a wide range, where a walk at every offset
// would take too long: the overlap at d is the sum over the pairs of a reference span and a
// track span of their overlap at d, which is not 0 only at the few offsets where the two meet.
// So every pair is asked at each of those offsets; everywhere else the overlap is 0. Costs the
// pairs times the spans' lengths: for short spans only.
inline Best best_offset_by_pairs(const std::vector<Span> &ref, const std::vector<Span> &trk, int64_t range) {
    std::vector<std::pair<int64_t, int64_t>> at;  // (offset, overlap of one pair there)
    for (const Span &a : ref) {
        for (const Span &b : trk) {
            // The pair meets at the offsets d with b.lo - a.hi < d < b.hi - a.lo.
            const int64_t from = std::max(b.lo - a.hi + 1, -range), to = std::min(b.hi - a.lo - 1, range);
            for (int64_t d = from; d <= to; ++d)
                at.push_back({d, std::min(a.hi + d, b.hi) - std::max(a.lo + d, b.lo)});
        }
    }
    std::sort(at.begin(), at.end());
    Best best{0, 0};  // where no pair meets, the overlap is 0, and 0 is the nearest offset
    auto better = [&](int64_t d, int64_t v) {
        if (v != best.overlap) return v > best.overlap;
        const int64_t ad = d < 0 ? -d : d, ab = best.offset < 0 ? -best.offset : best.offset;
        return ad != ab ? ad < ab : d < best.offset;
    };
    for (size_t i = 0; i < at.size();) {
        int64_t v = 0;
        size_t j = i;
        for (; j < at.size() && at[j].first == at[i].first; ++j) v += at[j].second;
        if (better(at[i].first, v)) best = {at[i].first, v};
        i = j;
    }
    return best;
}

}  // namespace brute
