// The coarse bound of the alignment against the exact offset search: on random coverages that
// match (one moved, jittered and thinned from the other, with spans of its own) or do not, at
// narrow, default and the widest ranges, its bound is never below the exact optimum, and its
// pruned search (with hints near or far from the optimum, with or without a floor) returns the
// same offset and overlap as the full search whenever the optimum reaches the floor, for the
// whole track and for pieces of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "engine/align/align_coarse.h"
#include "engine/align/align_search.h"

#include "splitmix.h"

namespace {

using cuemgr::CoarseBound;
using cuemgr::OffsetBest;
using cuemgr::OffsetSearch;
using cuemgr::Span;

// Sorted, disjoint spans with the given gaps and lengths, from `start`.
std::vector<Span> coverage(Rng &rng, int32_t n, int64_t start, int32_t gap, int32_t len) {
    std::vector<Span> out;
    int64_t t = start;
    for (int32_t i = 0; i < n; ++i) {
        t += rng.range(1, gap);
        const int64_t hi = t + rng.range(1, len);
        out.push_back(Span{t, hi});
        t = hi;
    }
    return out;
}

// The spans of `ref` moved by `delay`, each end jittered, a few dropped, a few of its own
// added; merged back into sorted disjoint spans.
std::vector<Span> derived(Rng &rng, const std::vector<Span> &ref, int64_t delay, int32_t jitter) {
    std::vector<Span> raw;
    for (const Span &s : ref) {
        if (rng.chance(15)) continue;
        const int64_t lo = s.lo + delay + rng.range(-jitter, jitter);
        const int64_t hi = std::max(lo + 1, s.hi + delay + rng.range(-jitter, jitter));
        raw.push_back(Span{lo, hi});
        if (rng.chance(10)) raw.push_back(Span{hi + 50, hi + 50 + rng.range(100, 900)});
    }
    std::sort(raw.begin(), raw.end(), [](const Span &x, const Span &y) { return x.lo < y.lo; });
    std::vector<Span> out;
    for (const Span &s : raw) {
        if (!out.empty() && s.lo <= out.back().hi) out.back().hi = std::max(out.back().hi, s.hi);
        else out.push_back(s);
    }
    return out;
}

TEST(CoarseBound, NeverBelowTheOptimumAndPrunesToTheSameOptimum) {
#ifdef CUEMGR_TEST_EMULATED
    const int cases = 12;
#else
    const int cases = 60;
#endif
    Rng rng{0xc0a25eull};
    OffsetSearch search;
    ASSERT_TRUE(search.init());
    int pruned_equal = 0;
    for (int c = 0; c < cases; ++c) {
        const int32_t n = rng.range(20, 300);
        const std::vector<Span> ref = coverage(rng, n, rng.range(0, 50000), 3000, 2500);
        const int64_t delay = rng.range(-120000, 120000);
        const std::vector<Span> trk =
            rng.chance(25) ? coverage(rng, n, rng.range(0, 50000), 3000, 2500) : derived(rng, ref, delay, 150);
        const int64_t ranges[] = {5000, 600000, 180000, INT32_MAX};
        const int64_t range = ranges[c % 4];
        const int32_t nref = static_cast<int32_t>(ref.size()), ntrk = static_cast<int32_t>(trk.size());
        CoarseBound coarse(int64_t{nref} + ntrk);
        // The whole track, then a piece of it, as the map searches them.
        const int32_t first = rng.range(0, ntrk / 2), count = rng.range(1, ntrk - first);
        const struct {
            int32_t first, count;
        } parts[] = {{0, ntrk}, {first, count}};
        for (const auto &part : parts) {
            SCOPED_TRACE(testing::Message() << "case " << c << " range " << range << " spans " << part.first << "+"
                                            << part.count);
            const Span *t = trk.data() + part.first;
            OffsetBest exact;
            ASSERT_TRUE(search.find(ref.data(), nref, t, part.count, range, 0, &exact));
            int64_t peak = 0;
            ASSERT_TRUE(coarse.peak(ref.data(), nref, t, part.count, range, &peak));
            EXPECT_GE(peak, exact.overlap);
            const int64_t floors[] = {0, exact.overlap, exact.overlap + 1, exact.overlap / 2};
            const int64_t hints[] = {delay + rng.range(-300, 300), rng.range(-range / 2, range / 2), exact.offset};
            for (const int64_t floor : floors) {
                for (int32_t nhints : {0, 1, 2, 3}) {
                    OffsetBest got;
                    ASSERT_TRUE(coarse.find(search, ref.data(), nref, t, part.count, range, floor, hints, nhints, &got));
                    if (exact.overlap >= floor) {
                        EXPECT_EQ(got.offset, exact.offset) << "floor " << floor << " hints " << nhints;
                        EXPECT_EQ(got.overlap, exact.overlap) << "floor " << floor << " hints " << nhints;
                        pruned_equal += got.offset == exact.offset ? 1 : 0;
                    } else {
                        EXPECT_LT(got.overlap, floor);
                    }
                }
            }
        }
    }
    EXPECT_GT(pruned_equal, 0);
}

}  // namespace
