// The playback lookups, cue getters, consumed marks and delay calls allocate nothing: counted
// through the allocation seam, and run with every allocation failing, where cue_at_linear still
// finds its cue (it never reports "none" for want of memory).
#include <cstdint>
#include <vector>

#include "alloc_fail.h"
#include "cuemgr_test.h"

namespace {

class AllocLookup : public CuemgrTest {};

TEST_F(AllocLookup, LookupFamilyMakesNoAllocation) {
    std::vector<CueSpec> cues;
    for (int32_t i = 0; i < 300; ++i) cues.push_back({i * 10, i * 10 + 5000, {std::string(i % 5 + 1, 'x')}});
    cues.push_back({-100, 100, {"negative start, longest line"}});
    const int32_t id = make_track(cues);
    const int32_t open = make_track({{0, 1000, {"a"}}, {0, 1000, {"bb"}}}, false, "open.mkv");

    // Results are gathered first and checked after the seam is disarmed, so that the test's own
    // reporting allocates outside the measured stretch.
    std::vector<int64_t> got;
    for (bool failing : {false, true}) {
        got.clear();
        got.reserve(64);
        alloc_fail::reset_count();
        if (failing) alloc_fail::fail_nth(1, true);
        got.push_back(cuemgr_cue_at(id, 2995));
        got.push_back(cuemgr_cue_at_linear(id, 50));
        got.push_back(cuemgr_cue_at_linear(open, 500));
        got.push_back(cuemgr_active_cues(id, 2995));
        got.push_back(cuemgr_active_count());
        got.push_back(cuemgr_active_index(255));
        got.push_back(cuemgr_cue_start_ms(id, 3));
        got.push_back(cuemgr_cue_end_ms(id, 3));
        got.push_back(cuemgr_cue_line_count(id, 3));
        got.push_back(cuemgr_cue_line(id, 3, 0) != nullptr);
        got.push_back(cuemgr_cue_char_score(id, 3));
        got.push_back(cuemgr_cue_set_consumed(id, 3, 1));
        got.push_back(cuemgr_cue_consumed(id, 3));
        got.push_back(cuemgr_set_delay_ms(id, -20));
        got.push_back(cuemgr_delay_ms(id));
        got.push_back(cuemgr_effective_ms(id, 1000, 0, 0, 0));
        const bool fired = alloc_fail::fired();
        alloc_fail::disarm();
        const long allocations = alloc_fail::count();
        SCOPED_TRACE(failing ? "every allocation failing" : "counting");
        EXPECT_EQ(allocations, 0);
        EXPECT_FALSE(fired);
        // At 2995 the cues starting 0..2990 contain the time, the first scoring 5 is cue 4; at 50
        // the negative-start cue 300 ranks highest; on the open track every score is -1.
        const std::vector<int64_t> want = {4, 300, 0, 0, 256, 255, 30, 5030, 1, 1, 4, 0, 1, 0, -20, 980};
        EXPECT_EQ(got, want);
    }
}

}  // namespace
