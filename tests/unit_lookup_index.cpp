// The lookup index against the window scan over `order`, which stays in the library as the
// fallback and serves here as the oracle: on random tracks, after detection changed scores, and
// while a detection is still running. Also the memory the index may take per cue.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cuemgr_test.h"
#include "engine/tracks/state.h"

#include "splitmix.h"

namespace cuemgr {
int32_t cue_at_window(const TrackHandle &h, int32_t t) noexcept;
int32_t active_cues_window(const TrackHandle &h, int32_t t, int32_t *out, int32_t cap) noexcept;
int64_t next_change_window(const TrackHandle &h, int32_t t) noexcept;
}  // namespace cuemgr

namespace {

using cuemgr::g_h;

uint64_t seed_from_env() {
    const char *s = std::getenv("CUEMGR_INDEX_SEED");
    return s != nullptr ? std::strtoull(s, nullptr, 0) : 0x1d3c5eedull;
}

const cuemgr::TrackHandle &handle(int32_t id) { return g_h[static_cast<size_t>(id)]; }

std::vector<int32_t> window_active(int32_t id, int32_t t) {
    std::vector<int32_t> out(cuemgr::kMaxActive);
    out.resize(static_cast<size_t>(cuemgr::active_cues_window(handle(id), t, out.data(), cuemgr::kMaxActive)));
    return out;
}

std::vector<int32_t> api_active(int32_t id, int32_t t) {
    EXPECT_EQ(cuemgr_active_cues(id, t), 0);
    std::vector<int32_t> out;
    for (int32_t i = 0; i < cuemgr_active_count(); ++i) out.push_back(cuemgr_active_index(i));
    return out;
}

// Every start and end of the track, one on either side, and a few fixed extremes.
std::vector<int32_t> probe_times(int32_t id) {
    std::vector<int32_t> times = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX - 1, INT32_MAX};
    for (int32_t c = 0; c < handle(id).cue_count(); ++c) {
        for (int32_t edge : {cuemgr_cue_start_ms(id, c), cuemgr_cue_end_ms(id, c)}) {
            times.push_back(edge);
            if (edge > INT32_MIN) times.push_back(edge - 1);
            if (edge < INT32_MAX) times.push_back(edge + 1);
        }
    }
    return times;
}

// Compares the index with the window scan at every probe time, in the order they come and then
// ascending as playback would ask (through the index's memory); returns the mismatches.
int expect_same_as_window(int32_t id, const std::string &what) {
    int bad = 0;
    std::vector<int32_t> times = probe_times(id);
    std::vector<int32_t> ascending = times;
    std::sort(ascending.begin(), ascending.end());
    times.insert(times.end(), ascending.begin(), ascending.end());
    for (int32_t t : times) {
        const int32_t want = cuemgr::cue_at_window(handle(id), t);
        const int32_t got = cuemgr_cue_at(id, t);
        const std::vector<int32_t> want_list = window_active(id, t);
        const std::vector<int32_t> got_list = api_active(id, t);
        const int64_t want_next = cuemgr::next_change_window(handle(id), t);
        const int64_t got_next = cuemgr_next_change_ms(id, t);
        if (got != want || got_list != want_list || got_next != want_next) {
            if (++bad <= 3) {
                ADD_FAILURE() << what << " at t=" << t << ": cue_at " << got << " vs " << want
                              << ", active " << got_list.size() << " vs " << want_list.size()
                              << ", next change " << got_next << " vs " << want_next;
            }
        }
    }
    return bad;
}

// A random track of one of several shapes: sparse dialogue, dense overlap, one cue spanning
// everything, tiny integer ranges full of equal times, or extreme values.
int32_t random_track(Rng &rng, int shape, int32_t n) {
    static const char *kLines[] = {"", " ", "a", "bb", "ccc", "dddd", "\t"};
    std::vector<CueSpec> cues;
    int32_t clock = rng.range(-50, 50);
    for (int32_t i = 0; i < n; ++i) {
        CueSpec c{};
        switch (shape) {
        case 0:  // dialogue in time order with gaps and a few overlaps
            clock += rng.range(-300, 2000);
            c.start_ms = clock;
            c.end_ms = clock + rng.range(-10, 7000);
            break;
        case 1:  // dense karaoke-like overlap
            c.start_ms = rng.range(-100, 20000);
            c.end_ms = c.start_ms + rng.range(0, 9000);
            break;
        case 2:  // one cue over the whole track, the others short
            if (i == 0) {
                c.start_ms = 0;
                c.end_ms = 10000000;
            } else {
                c.start_ms = rng.range(0, 9000000);
                c.end_ms = c.start_ms + rng.range(1, 5000);
            }
            break;
        case 3:  // tiny range: equal starts and ends everywhere
            c.start_ms = rng.range(-3, 12);
            c.end_ms = rng.range(-3, 14);
            break;
        default: {  // extreme values
            const int32_t pick[] = {INT32_MIN, -1, 0, 1, 1000, INT32_MAX - 1, INT32_MAX};
            c.start_ms = rng.chance(50) ? pick[rng.next() % 7] : rng.range(INT32_MIN, INT32_MAX);
            c.end_ms = rng.chance(50) ? pick[rng.next() % 7] : rng.range(INT32_MIN, INT32_MAX);
        }
        }
        const int lines = rng.range(0, 3);
        for (int l = 0; l < lines; ++l) c.lines.emplace_back(kLines[rng.next() % 7]);
        cues.push_back(c);
    }
    if (shape != 0) std::reverse(cues.begin(), cues.end());
    return make_track(cues);
}

class LookupIndexTest : public CuemgrTest {};

TEST_F(LookupIndexTest, RandomTracksMatchTheWindowScan) {
    const uint64_t seed = seed_from_env();
    Rng rng{seed};
    // Tracks whose active part keeps the ends by position, and tracks whose walk reads them
    // from the cues: both ways are compared.
    int with_ends = 0, without_ends = 0;
    for (int round = 0; round < 150; ++round) {
        const int shape = round % 5;
        const int32_t n = shape == 1 && round % 3 == 0 ? rng.range(260, 400) : rng.range(0, 60);
        const int32_t id = random_track(rng, shape, n);
        ASSERT_GE(id, 0);
        ASSERT_TRUE(handle(id).lookup.has_rank());
        ASSERT_TRUE(handle(id).lookup.has_active());
        ++(handle(id).lookup.has_ends() ? with_ends : without_ends);
        const std::string what = "seed " + std::to_string(seed) + " round " + std::to_string(round);
        ASSERT_EQ(expect_same_as_window(id, what), 0);
        // A second finalisation rebuilds the index over the same cues.
        ASSERT_EQ(cuemgr_finalize(id), 0);
        ASSERT_EQ(expect_same_as_window(id, what + " refinalised"), 0);
        ASSERT_EQ(cuemgr_destroy(id), 0);
    }
    EXPECT_GT(with_ends, 10);
    EXPECT_GT(without_ends, 10);
}

TEST_F(LookupIndexTest, ThreeHundredContainingCuesAreCutAtTheFirst256InStartOrder) {
    std::vector<CueSpec> cues;
    for (int32_t i = 0; i < 300; ++i) cues.push_back({299 - i, 1000 + i, {"x"}});
    const int32_t id = make_track(cues);
    ASSERT_TRUE(handle(id).lookup.has_active());
    const std::vector<int32_t> got = api_active(id, 500);
    ASSERT_EQ(got.size(), 256u);
    for (int32_t i = 0; i < 256; ++i) EXPECT_EQ(got[static_cast<size_t>(i)], 299 - i);
    EXPECT_EQ(got, window_active(id, 500));
}

// Nested cues, each added one later, ending one earlier and scoring higher than the one
// before: every cue outranks all earlier ones and none outlives another, which is the costly
// shape for the set of candidate answers (the build then sweeps again with a heap). Also the
// mirror image, where scores fall instead.
TEST_F(LookupIndexTest, NestedCuesOfRisingAndFallingScoresMatchTheWindowScan) {
    for (bool rising : {true, false}) {
        std::vector<CueSpec> cues;
        for (int32_t i = 0; i < 600; ++i) {
            const size_t len = static_cast<size_t>(rising ? 1 + i : 600 - i);
            cues.push_back({10 * i, 20000 - 10 * i, {std::string(len, 'x')}});
        }
        const int32_t id = make_track(cues);
        ASSERT_TRUE(handle(id).lookup.has_rank());
        EXPECT_EQ(expect_same_as_window(id, rising ? "rising" : "falling"), 0);
        EXPECT_EQ(cuemgr_cue_at(id, 9995), rising ? 599 : 0);
        cuemgr_destroy(id);
    }
}

// The index holds at most 24 bytes per cue, also where every boundary is distinct and every
// stretch has another answer.
TEST_F(LookupIndexTest, MemoryStaysWithin24BytesPerCue) {
    for (int32_t n : {1, 7, 8, 9, 1000, 4097}) {
        std::vector<CueSpec> cues;
        for (int32_t i = 0; i < n; ++i) cues.push_back({2 * i, 2 * i + 3, {std::string(1 + i % 5, 'a')}});
        const int32_t id = make_track(cues);
        const auto &index = handle(id).lookup;
        ASSERT_TRUE(index.has_rank() && index.has_active());
        EXPECT_LE(index.bytes(), 24u * static_cast<size_t>(n) + 64u) << n << " cues";
        EXPECT_EQ(expect_same_as_window(id, std::to_string(n) + " staggered cues"), 0);
        cuemgr_destroy(id);
    }
}

// Answers far from the cues around them in the track (a cue over the whole track, and one
// over a third of it, added long before the cues there) are kept exactly, in a track long
// enough for them to lie tens of thousands of cues away. Checked against the definition at
// random times and at every boundary near the changes, at random and in playback order.
TEST_F(LookupIndexTest, AnswersFarFromTheirNeighboursAreExact) {
    constexpr int32_t kCues = 70000;
    // Every other cue outranked by the long one, or one in five: the index keeps its answers
    // in 32 bits for the first, in 16 for the second, whose answer changes more often.
    for (const int32_t shown_of_five : {-1, 4}) {
        std::vector<CueSpec> cues;
        cues.push_back({0, 100 * kCues, {"bb"}});  // score 2: shows in every gap and over score 1
        for (int32_t i = 1; i < kCues; ++i) {
            if (i == 1000) {
                cues.push_back({4000000, 6000000, {"ddd"}});  // score 3, outranks later score-3 cues
                continue;
            }
            const bool shows = shown_of_five < 0 ? i % 2 == 0 : i % 5 < shown_of_five;
            cues.push_back({100 * i, 100 * i + 50, {shows ? "ccc" : "a"}});
        }
        const int32_t id = make_track(cues);
        auto expected = [&cues](int32_t t) {
            int32_t best = -1;
            int32_t best_len = -2;
            for (int32_t c = 0; c < kCues; ++c) {
                const CueSpec &cue = cues[static_cast<size_t>(c)];
                const auto len = static_cast<int32_t>(cue.lines[0].size());
                if (cue.start_ms <= t && t < cue.end_ms && len > best_len) {
                    best = c;
                    best_len = len;
                }
            }
            return best;
        };
        Rng rng{seed_from_env() ^ 0xfa4u};
        std::vector<int32_t> times;
        for (int k = 0; k < 1500; ++k) times.push_back(rng.range(-10, 100 * kCues + 10));
        for (int32_t edge : {3276700, 3276800, 3276900, 4000000, 6000000, 100 * kCues}) {
            for (int32_t d : {-51, -50, -1, 0, 1, 49, 50, 51}) times.push_back(edge + d);
        }
        std::vector<int32_t> ascending = times;
        std::sort(ascending.begin(), ascending.end());
        times.insert(times.end(), ascending.begin(), ascending.end());
        int bad = 0;
        for (int32_t t : times) {
            const int32_t want = expected(t);
            const int32_t got = cuemgr_cue_at(id, t);
            if (got != want && ++bad <= 3) ADD_FAILURE() << shown_of_five << " at t=" << t << ": " << got << " vs " << want;
        }
        EXPECT_EQ(bad, 0);
        EXPECT_EQ(cuemgr_cue_at(id, 5000020), 1000);
        EXPECT_EQ(cuemgr_cue_at(id, 3999980), 0);
        cuemgr_destroy(id);
    }
}

// Detection replaces styled lines by their cleaned parts and so lowers their scores; the
// precomputed answers must follow.
struct DetectProbe {
    int32_t id;
    int calls = 0;
    int mismatches = 0;
};

const char *detect_and_probe(void *ctx, const char *) {
    auto *probe = static_cast<DetectProbe *>(ctx);
    ++probe->calls;
    // A lookup made from inside the detector sees the scores as they stand at that moment.
    for (int32_t t : {0, 150, 450, 999, 1500}) {
        if (cuemgr_cue_at(probe->id, t) != cuemgr::cue_at_window(handle(probe->id), t)) ++probe->mismatches;
    }
    return "en";
}

TEST_F(LookupIndexTest, DetectionChangingScoresRebuildsTheAnswers) {
    // Cue 0 scores 8 before detection and 4 after ({\b1}abc becomes " abc"); cue 1 scores 6.
    const int32_t id = make_track({{0, 1000, {"{\\b1}abc"}},
                                   {100, 900, {"abcdef"}},
                                   {400, 2000, {"{\\i1}\\N"}},
                                   {300, 500, {"zz"}}});
    EXPECT_EQ(cuemgr_cue_at(id, 150), 0);
    EXPECT_EQ(cuemgr_cue_at(id, 1500), 2);
    DetectProbe probe{id};
    cuemgr_set_detector(detect_and_probe, &probe);
    ASSERT_EQ(cuemgr_detect_languages(id), 0);
    EXPECT_GT(probe.calls, 0);
    EXPECT_EQ(probe.mismatches, 0);
    EXPECT_EQ(cuemgr_cue_char_score(id, 0), 4);
    ASSERT_TRUE(handle(id).lookup.has_rank());
    EXPECT_EQ(cuemgr_cue_at(id, 150), 1);
    EXPECT_EQ(cuemgr_cue_at(id, 1500), 2);  // blank now (-1), still the only one there
    EXPECT_EQ(expect_same_as_window(id, "after detection"), 0);
}

TEST_F(LookupIndexTest, RandomStyledTracksMatchTheWindowScanAfterDetection) {
    const uint64_t seed = seed_from_env() ^ 0xdec0de;
    Rng rng{seed};
    static const char *kLines[] = {"{\\b1}abc", "abcd", "a\\Nb", "{\\i1}", "  x", "{open", "", "zz"};
    DetectProbe probe{-1};
    cuemgr_set_detector(detect_and_probe, &probe);
    for (int round = 0; round < 60; ++round) {
        std::vector<CueSpec> cues;
        const int32_t n = rng.range(1, 80);
        for (int32_t i = 0; i < n; ++i) {
            CueSpec c{rng.range(-20, 3000), 0, {}};
            c.end_ms = c.start_ms + rng.range(-5, 1500);
            for (int l = rng.range(0, 3); l > 0; --l) c.lines.emplace_back(kLines[rng.next() % 8]);
            cues.push_back(c);
        }
        probe.id = make_track(cues);
        const int32_t rc = cuemgr_detect_languages(probe.id);
        ASSERT_TRUE(rc == 0 || rc == CUEMGR_NO_LANGUAGE) << rc;
        const std::string what = "seed " + std::to_string(seed) + " round " + std::to_string(round);
        ASSERT_EQ(probe.mismatches, 0) << what;
        ASSERT_EQ(expect_same_as_window(probe.id, what), 0);
        ASSERT_EQ(cuemgr_finalize(probe.id), 0);
        ASSERT_EQ(expect_same_as_window(probe.id, what + " refinalised"), 0);
        cuemgr_destroy(probe.id);
    }
}

}  // namespace
