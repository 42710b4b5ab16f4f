// Finalisation results that the host cannot read directly: the order array, the longest
// duration, the comparator and its track.
#include <climits>
#include <vector>

#include "cuemgr_test.h"
#include "engine/tracks/state.h"

namespace cuemgr {
// Takes cue numbers, not start times: the starts are looked up in the track that g_sort_h points
// at, so that pointer must be set before a call.
int32_t cmp_by_start_portable(int32_t a, int32_t b) noexcept;
}

namespace {

class FinalizeTest : public CuemgrTest {};

// Cue times in milliseconds; several cases put the end before the start on purpose.
struct Span {
    int32_t start, end;
};

// Leaves make_track to finalise, so order, longest duration and g_sort_h are already set when the
// id comes back.
int32_t track_of(const std::vector<Span> &spans) {
    std::vector<CueSpec> cues;
    for (const Span &s : spans) cues.push_back({s.start, s.end, {"x"}});
    return make_track(cues);
}

// The start-time order, stored or (for cues added in that order) the identity.
std::vector<int32_t> order_of(int32_t id) {
    const cuemgr::TrackHandle &h = cuemgr::g_h[static_cast<size_t>(id)];
    std::vector<int32_t> order;
    for (int32_t p = 0; p < h.cue_count(); ++p) order.push_back(h.order_at(p));
    return order;
}

TEST_F(FinalizeTest, OrderByStartWithoutOverflow) {
    struct Case {
        std::vector<Span> spans;
        std::vector<int32_t> order;
    };
    // Cues with equal starts keep the order they were added in: starts 5000, 1000, 1000 give 1, 2,
    // 0.
    const std::vector<Case> cases = {
        {{}, {}},
        {{{7, 8}}, {0}},
        {{{1, 2}, {1, 2}, {3, 0}}, {0, 1, 2}},
        {{{5000, 1}, {1000, 1}, {1000, 1}}, {1, 2, 0}},
        // Extreme starts, where a start difference would overflow 32 bits.
        {{{INT32_MAX, 0}, {INT32_MIN, 0}, {0, 0}, {-1, 0}, {INT32_MIN, 0}, {1, 0}}, {1, 4, 3, 2, 5, 0}},
        {{{3, 0}, {3, 0}, {3, 0}, {2, 0}}, {3, 0, 1, 2}},
    };
    for (const Case &c : cases) {
        const int32_t id = track_of(c.spans);
        EXPECT_EQ(order_of(id), c.order);
        // Holds for the track without cues too: finalising points g_sort_h at it even with nothing
        // to sort.
        EXPECT_EQ(cuemgr::g_sort_h, &cuemgr::g_h[static_cast<size_t>(id)]);
        cuemgr_destroy(id);
    }
}

TEST_F(FinalizeTest, ComparatorReadsTheSortTrack) {
    const int32_t id = track_of({{INT32_MAX, 0}, {INT32_MIN, 0}, {5, 0}, {5, 0}});
    ASSERT_EQ(cuemgr::g_sort_h, &cuemgr::g_h[static_cast<size_t>(id)]);
    // Subtracting the starts here, INT32_MIN - INT32_MAX, would wrap to 1 and put the later cue
    // first.
    EXPECT_EQ(cuemgr::cmp_by_start_portable(1, 0), -1);
    EXPECT_EQ(cuemgr::cmp_by_start_portable(0, 1), 1);
    // Equal starts fall back to the cue number, so only a cue compared with itself gives 0 and the
    // sorted order is unique.
    EXPECT_EQ(cuemgr::cmp_by_start_portable(2, 3), -1);
    EXPECT_EQ(cuemgr::cmp_by_start_portable(3, 2), 1);
    EXPECT_EQ(cuemgr::cmp_by_start_portable(2, 2), 0);
}

TEST_F(FinalizeTest, LongestPositiveDurationIn32Bits) {
    struct Case {
        std::vector<Span> spans;
        int32_t longest;
    };
    // The span -1000 to 2147482647 lasts exactly INT32_MAX and counts; starting 1 ms earlier wraps
    // to INT32_MIN, which is not positive, so the result stays 0.
    const std::vector<Case> cases = {
        {{}, 0},
        {{{1000, 3000}, {5000, 4000}}, 2000},
        {{{7, 7}}, 0},
        {{{5000, 4000}, {9, 1}}, 0},
        {{{-500, 500}, {0, 999}}, 1000},
        // Differences wrap in 32 bits before they are compared.
        {{{INT32_MIN, INT32_MAX}}, 0},
        {{{INT32_MAX, INT32_MIN}}, 1},
        {{{-1000, 2147482647}}, INT32_MAX},
        {{{-1001, 2147482647}}, 0},
    };
    for (const Case &c : cases) {
        const int32_t id = track_of(c.spans);
        EXPECT_EQ(cuemgr::g_h[static_cast<size_t>(id)].max_duration_ms, c.longest);
        EXPECT_EQ(cuemgr::g_h[static_cast<size_t>(id)].finalized, 1);
        cuemgr_destroy(id);
    }
}

TEST_F(FinalizeTest, FailureKeepsTheTrackOpenAndRepeatsRebuildTheOrder) {
    // The first text is an encoded surrogate, which strict UTF-8 refuses; the cue is still added,
    // and the error shows only at finalisation.
    const int32_t id = make_track({{20, 30, {"\xED\xA0\x80"}}, {10, 15, {"b"}}}, false);
    const cuemgr::TrackHandle &h = cuemgr::g_h[static_cast<size_t>(id)];
    EXPECT_EQ(cuemgr_finalize(id), 5);
    EXPECT_EQ(h.finalized, 0);
    EXPECT_EQ(h.order.count(), 0);
    EXPECT_EQ(h.max_duration_ms, 0);

    const int32_t good = make_track({{20, 30, {"a"}}, {10, 15, {"b"}}});
    const cuemgr::TrackHandle &g = cuemgr::g_h[static_cast<size_t>(good)];
    EXPECT_EQ(order_of(good), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(g.max_duration_ms, 10);
    ASSERT_EQ(cuemgr_finalize(good), 0);
    EXPECT_EQ(order_of(good), (std::vector<int32_t>{1, 0}));
    // The second finalisation replaces the stored order: two entries, not four.
    EXPECT_EQ(g.order.count(), g.cue_count());
    EXPECT_EQ(g.max_duration_ms, 10);
}

}  // namespace
