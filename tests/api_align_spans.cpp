// Aligning a track to a reference given as time spans: the same result as aligning to a track
// with those cues whatever the spans' order and overlaps, speech-like spans that are not cue
// times, a monologue heard throughout that must not hide a break, applying the result, the
// extremes of the 32-bit range, the errors, and spans changed during the call.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <random>
#include <string>
#include <vector>

#include "align_pairs.h"
#include "change_timer.h"
#include "cuemgr_test.h"
#include "splitmix.h"

namespace {

using pairs::Cues;

class AlignSpansTest : public CuemgrTest {};

struct Result {
    int32_t delay, count, matched;
    double rate, before, after, confidence;
    std::vector<std::pair<int32_t, int32_t>> segments;
    bool operator==(const Result &) const = default;
};

Result result_of(int32_t id) {
    Result r{cuemgr_align_delay_ms(id),  cuemgr_align_segment_count(id), cuemgr_align_matched(id),
             cuemgr_align_rate(id),      cuemgr_align_score_before(id),  cuemgr_align_score_after(id),
             cuemgr_align_confidence(id), {}};
    for (int32_t i = 0; i < r.count; ++i)
        r.segments.push_back({cuemgr_align_segment_from_ms(id, i), cuemgr_align_segment_delay_ms(id, i)});
    return r;
}

int32_t align_spans(int32_t id, const Cues &spans, int32_t options, int32_t range_ms = 0) {
    std::vector<int32_t> starts, ends;
    for (const auto &[s, e] : spans) {
        starts.push_back(s);
        ends.push_back(e);
    }
    return cuemgr_align_spans(id, static_cast<int32_t>(spans.size()), starts.data(), ends.data(), options, range_ms);
}

// The reference's cues as spans three ways: as they are, shuffled, and each cut into two
// overlapping pieces besides a copy of it, shuffled: all have the same union.
std::vector<std::pair<const char *, Cues>> span_forms(const Cues &cues, uint64_t seed) {
    std::mt19937_64 rng(seed);
    Cues shuffled = cues, pieces;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    for (const auto &[s, e] : cues) {
        const int32_t mid = s + (e - s) / 2;
        pieces.push_back({s, mid + 1});
        pieces.push_back({mid, e});
        pieces.push_back({s, e});
    }
    std::shuffle(pieces.begin(), pieces.end(), rng);
    return {{"in order", cues}, {"shuffled", shuffled}, {"overlapping pieces", pieces}};
}

TEST_F(AlignSpansTest, SameResultAsTheReferenceTrack) {
    struct Case {
        const char *name;
        pairs::Change change;
        int32_t options;
    };
    const Case cases[] = {
        {"late 1.5 s", {1, 1, 1500, -1, 0, 120, 10, 10}, 0},
        {"early 4 min, every option", {1, 1, -240000, -1, 0, 120, 10, 10}, CUEMGR_ALIGN_RATE | CUEMGR_ALIGN_SEGMENTS},
        {"25/23.976", {25000, 23976, 2500, -1, 0, 150, 10, 0}, CUEMGR_ALIGN_RATE},
        {"a 60 s break", {1, 1, 800, 900000, 60000, 100, 5, 5}, CUEMGR_ALIGN_SEGMENTS},
    };
    const Cues film = pairs::film(3, 600);
    for (const Case &c : cases) {
        cuemgr_clear();
        const int32_t ref = pairs::make(film, "ref.mkv");
        const int32_t trk = pairs::make(pairs::derive(film, c.change, 9).cues, "other.srt");
        ASSERT_EQ(cuemgr_align(trk, ref, c.options, 0), 0) << cuemgr_last_error();
        const Result expected = result_of(trk);
        ASSERT_GE(expected.count, 1);
        for (const auto &[form, spans] : span_forms(film, 17)) {
            SCOPED_TRACE(std::string(c.name) + ", " + form);
            ASSERT_EQ(align_spans(trk, spans, c.options), 0) << cuemgr_last_error();
            EXPECT_STREQ(cuemgr_last_error(), "");
            EXPECT_TRUE(result_of(trk) == expected);
        }
    }
}

// Speech as a detector reports it: each cue's stretch of speech starts a little after the cue
// and ends before it, some cues have two stretches with a breath between, some have none, and
// there are stretches of speech no cue carries.
TEST_F(AlignSpansTest, SpeechLikeSpansFindTheOffset) {
    const Cues film = pairs::film(5, 500);
    std::mt19937_64 rng(23);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Cues speech;
    for (const auto &[s, e] : film) {
        if (pick(0, 99) < 8) continue;
        const int32_t lo = s + pick(0, 250), hi = std::max(lo + 300, e - pick(0, 600));
        if (hi - lo > 2000 && pick(0, 2) == 0) {
            const int32_t mid = lo + (hi - lo) / 2;
            speech.push_back({lo, mid - 150});
            speech.push_back({mid + 150, hi});
        } else {
            speech.push_back({lo, hi});
        }
        if (pick(0, 9) == 0) speech.push_back({e + 100, e + 100 + pick(200, 900)});
    }
    for (const int32_t delay : {1500, -30000, 300000}) {
        SCOPED_TRACE(delay);
        cuemgr_clear();
        const Cues cues = pairs::derive(film, {1, 1, delay}, 4).cues;
        const int32_t trk = pairs::make(cues, "other.srt");
        ASSERT_EQ(align_spans(trk, speech, CUEMGR_ALIGN_RATE | CUEMGR_ALIGN_SEGMENTS), 0) << cuemgr_last_error();
        EXPECT_NEAR(cuemgr_align_delay_ms(trk), delay, 300);
        EXPECT_EQ(cuemgr_align_rate(trk), 1.0);
        EXPECT_EQ(cuemgr_align_segment_count(trk), 1);
        // The first segment holds from the track's first cue, mapped.
        EXPECT_EQ(cuemgr_align_segment_from_ms(trk, 0), cues.front().first - cuemgr_align_delay_ms(trk));
        EXPECT_GT(cuemgr_align_score_after(trk), 0.6);
        EXPECT_GT(cuemgr_align_score_after(trk), cuemgr_align_score_before(trk));
        // Applied, the cues come back onto the film's clock.
        ASSERT_EQ(cuemgr_apply_alignment(trk), 0);
        EXPECT_EQ(cuemgr_align_segment_count(trk), 0);
        EXPECT_NEAR(cuemgr_cue_start_ms(trk, 0), film[0].first, 300);
    }
}

// Speech as the finder reports it for recorded voices over music: about 85 % of each
// utterance, now and then a stretch of music taken for speech, and one monologue of over a
// minute heard from end to end in stretches a breath apart. The track (one cue per utterance,
// the monologue's cue too long for the map's coverage) runs +2 s, and from the middle cue on
// +62 s. Short cues from elsewhere placed on the monologue are covered whatever their offset;
// that must neither draw the map away from the break nor hide it.
TEST_F(AlignSpansTest, AMonologueHeardThroughoutDoesNotHideABreak) {
    for (const uint64_t seed : {1, 2, 3, 4}) {
        SCOPED_TRACE(seed);
        Rng rng{seed};
        auto pick = [&](int32_t lo, int32_t hi) { return rng.range(lo, hi); };
        Cues utterances, speech, truth, track;
        int32_t at = 20000;
        for (int u = 0; u < 70; ++u) {
            const int32_t length = u == 9 ? 71000 : pick(400, 5000);
            utterances.push_back({at, at + length});
            at += length + (pick(0, 99) < 12 ? pick(8000, 15000) : pick(300, 4000));
        }
        for (size_t u = 0; u < utterances.size(); ++u) {
            const auto [lo, hi] = utterances[u];
            if (hi - lo > 10000) {
                for (int32_t t = lo; t < hi;) {
                    const int32_t end = std::min(hi, t + pick(1500, 5000));
                    speech.push_back({t, end});
                    t = end + pick(250, 450);
                }
            } else {
                const int32_t a = lo + pick(0, (hi - lo) / 8), b = std::max(a + 200, hi - pick(0, (hi - lo) / 8));
                speech.push_back({a, b});
            }
            const int32_t next = u + 1 < utterances.size() ? utterances[u + 1].first : hi + 5000;
            if (next - hi > 3000 && pick(0, 2) == 0) {
                const int32_t a = hi + pick(500, next - hi - 2000);
                speech.push_back({a, a + pick(300, 1500)});
            }
        }
        for (const auto &[lo, hi] : utterances) {
            if (pick(0, 14) == 0) continue;
            truth.push_back({lo + pick(-250, 150), hi + pick(150, 900)});
        }
        const size_t mid = truth.size() / 2;
        for (size_t i = 0; i < truth.size(); ++i) {
            const int32_t d = i >= mid ? 62000 : 2000;
            track.push_back({truth[i].first + d, truth[i].second + d});
        }
        cuemgr_clear();
        const int32_t trk = pairs::make(track, "other.srt");
        ASSERT_EQ(align_spans(trk, speech, CUEMGR_ALIGN_RATE | CUEMGR_ALIGN_SEGMENTS), 0) << cuemgr_last_error();
        ASSERT_EQ(cuemgr_align_segment_count(trk), 2);
        EXPECT_NEAR(cuemgr_align_segment_delay_ms(trk, 0), 2000, 300);
        EXPECT_NEAR(cuemgr_align_segment_delay_ms(trk, 1), 62000, 300);
        EXPECT_EQ(cuemgr_align_matched(trk), 1) << cuemgr_align_confidence(trk) << " reason " << cuemgr_align_reason(trk);
        ASSERT_EQ(cuemgr_apply_alignment(trk), 0);
        size_t near = 0;
        for (size_t i = 0; i < truth.size(); ++i)
            near += std::abs(cuemgr_cue_start_ms(trk, static_cast<int32_t>(i)) - truth[i].first) <= 300 ? 1 : 0;
        EXPECT_GE(near * 100, truth.size() * 95) << near << " of " << truth.size();
    }
}

TEST_F(AlignSpansTest, ExtremesOfTheRange) {
    const int32_t trk = pairs::make({{INT32_MIN, INT32_MIN + 1000}, {0, 5000}, {INT32_MAX - 1000, INT32_MAX}}, "x.srt");
    const Cues spans = {{INT32_MIN, INT32_MIN + 1}, {INT32_MAX - 1, INT32_MAX}, {-100, 4900}, {INT32_MIN, 0}};
    ASSERT_EQ(align_spans(trk, spans, CUEMGR_ALIGN_RATE | CUEMGR_ALIGN_SEGMENTS, INT32_MAX), 0) << cuemgr_last_error();
    EXPECT_EQ(cuemgr_align_segment_from_ms(trk, 0), INT32_MIN);
    const double after = cuemgr_align_score_after(trk);
    EXPECT_GE(after, 0.0);
    EXPECT_LE(after, 1.0);
    EXPECT_EQ(cuemgr_apply_alignment(trk), 0);
}

TEST_F(AlignSpansTest, Errors) {
    const int32_t open = cuemgr_create("open.srt", 0, 0, 0, 0, nullptr);
    cuemgr_add_cue(open, 0, 1000);
    const int32_t trk = pairs::make({{1000, 3000}, {5000, 7000}}, "a.srt");
    const int32_t silent = pairs::make({{1000, 1000}}, "b.srt");
    const int32_t starts[] = {0, 4000, 9000}, ends[] = {2000, 6000, 9000};
    struct Case {
        const char *name;
        int32_t id, n;
        const int32_t *starts, *ends;
        int32_t options, range;
        int32_t rc;
        const char *message;
    };
    const Case cases[] = {
        {"no such id", 64, 2, starts, ends, 0, 0, 1, "no such id"},
        {"negative id", -1, 2, starts, ends, 0, 0, 1, "no such id"},
        {"open track", open, 2, starts, ends, 0, 0, 5, "not finalized"},
        {"bad options", trk, 2, starts, ends, 4, 0, 5, "bad options"},
        {"bad range", trk, 2, starts, ends, 0, -1, 5, "bad range"},
        {"bad count", trk, -1, starts, ends, 0, 0, 5, "bad count"},
        {"no span", trk, 0, nullptr, nullptr, 0, 0, 5, "empty"},
        {"null starts", trk, 2, nullptr, ends, 0, 0, 5, "null"},
        {"null ends", trk, 2, starts, nullptr, 0, 0, 5, "null"},
        {"span without length", trk, 3, starts, ends, 0, 0, 5, "bad span"},
        {"reversed span", trk, 1, ends, starts, 0, 0, 5, "bad span"},
        {"track without a lasting cue", silent, 2, starts, ends, 0, 0, 5, "empty"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A result from before is dropped by any call whose id is accepted.
        if (c.id == trk) {
            ASSERT_EQ(cuemgr_align_spans(trk, 2, starts, ends, 0, 0), 0);
        }
        cuemgr_add_cue(99, 0, 1);  // leaves "no such id" in the buffer
        EXPECT_EQ(cuemgr_align_spans(c.id, c.n, c.starts, c.ends, c.options, c.range), c.rc);
        EXPECT_STREQ(cuemgr_last_error(), c.message);
        EXPECT_EQ(cuemgr_align_segment_count(trk), 0);
        EXPECT_EQ(cuemgr_apply_alignment(trk), 5);
    }
    // The buffer is emptied on success too.
    cuemgr_add_cue(99, 0, 1);
    EXPECT_EQ(cuemgr_align_spans(trk, 2, starts, ends, 0, 0), 0);
    EXPECT_STREQ(cuemgr_last_error(), "");
}

// The changer of the test below, run from a timer signal (change_timer.h): it moves span 0's
// start between two times, and on one change in eight puts every span's end before its start.
std::atomic<int32_t *> g_starts{nullptr}, g_ends{nullptr};
std::atomic<const int32_t *> g_valid_ends{nullptr}, g_reversed_ends{nullptr};
std::atomic<int32_t> g_spans{0}, g_start0{0}, g_other_start0{0};
std::atomic<uint32_t> g_flips{0};

extern "C" void change_spans(int) {
    const uint32_t k = g_flips.fetch_add(1, std::memory_order_relaxed) + 1;
    const int32_t start0 = (k % 2 == 0 ? g_start0 : g_other_start0).load(std::memory_order_relaxed);
    __atomic_store_n(g_starts.load(std::memory_order_relaxed), start0, __ATOMIC_RELAXED);
    const int32_t *from = (k % 8 == 0 ? g_reversed_ends : g_valid_ends).load(std::memory_order_relaxed);
    int32_t *ends = g_ends.load(std::memory_order_relaxed);
    for (int32_t i = 0, n = g_spans.load(std::memory_order_relaxed); i < n; ++i)
        __atomic_store_n(&ends[i], from[i], __ATOMIC_RELAXED);
}

// Spans change again and again while the call runs. Each start and end is read once, so the
// call either aligns to one state the arrays were in (the score tells span 0's two starts
// apart) or refuses a reversed span as a whole, and reads no further than the n spans
// (the arrays hold exactly those, for AddressSanitizer and valgrind).
TEST_F(AlignSpansTest, SpansChangedDuringTheCallAlignToOneOfTheirStates) {
#if defined(CUEMGR_TEST_EMULATED) && defined(__i386__)
    // qemu-user (7.2) does not give the x87 registers back intact after a signal handler, even
    // an empty one: the doubles of the search come out changed (rate 0.9996 for 1), which a
    // native run of the same build never shows.
    GTEST_SKIP() << "qemu-i386 alters x87 state across signal handlers";
#endif
    const Cues film = pairs::film(8, 1000);
    const int32_t trk = pairs::make(pairs::derive(film, {1, 1, 1500, -1, 0, 150, 5, 5}, 3).cues, "other.srt");
    const int32_t n = static_cast<int32_t>(film.size());
    std::vector<int32_t> starts, ends, reversed;
    for (const auto &[s, e] : film) {
        starts.push_back(s);
        ends.push_back(e);
    }
    // The other state of span 0 starts halfway into it, which takes some overlap away.
    const int32_t later = starts[0] + (ends[0] - starts[0]) / 2;
    for (const int32_t s : starts) reversed.push_back(std::min(s, starts[0]) - 500);  // before span 0's either start
    const std::vector<int32_t> valid = ends;
    const int32_t options = 0;  // the spans are read alike whatever the options; the offset search is quick
    // What each state gives when it holds still.
    std::vector<Result> states;
    for (const int32_t start0 : {film[0].first, later}) {
        starts[0] = start0;
        ASSERT_EQ(cuemgr_align_spans(trk, n, starts.data(), ends.data(), options, 0), 0) << cuemgr_last_error();
        states.push_back(result_of(trk));
    }
    ASSERT_FALSE(states[0] == states[1]);
    g_starts = starts.data();
    g_ends = ends.data();
    g_valid_ends = valid.data();
    g_reversed_ends = reversed.data();
    g_spans = n;
    g_start0 = film[0].first;
    g_other_start0 = later;
    int aligned = 0;
    const uint32_t flips_before = g_flips.load();
    {
        const ChangeTimer timer(change_spans, 50);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (std::chrono::steady_clock::now() < until) {
            const int32_t rc = cuemgr_align_spans(trk, n, starts.data(), ends.data(), options, 0);
            if (rc == 0) {
                ++aligned;
                const Result got = result_of(trk);
                ASSERT_TRUE(std::find(states.begin(), states.end(), got) != states.end())
                    << "not a state of the spans; delay " << got.delay << ", first segment from "
                    << (got.segments.empty() ? 0 : got.segments[0].first);
            } else {
                ASSERT_EQ(rc, 5);
                ASSERT_STREQ(cuemgr_last_error(), "bad span");
                ASSERT_EQ(cuemgr_align_segment_count(trk), 0);
            }
        }
    }
    EXPECT_GT(aligned, 0);
    EXPECT_GT(g_flips.load(), flips_before);
}

}  // namespace
