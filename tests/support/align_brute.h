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

}  // namespace brute
