// The verdict on shapes that a verdict judged on the film alone gets wrong: chance fits of tiny
// cues, periodic tracks against a moved slice of themselves, a short track pieced onto a dense
// one of another film, a track half of which is another film's or sits behind a break the map
// does not follow, tracks of a handful of cues; and the splits that hold on speech found at a
// low recall, with and without one long cue over the break.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "align_pairs.h"
#include "align_shapes.h"
#include "align_speech.h"
#include "cuemgr_test.h"
#include "slow_run.h"

namespace {

using shapes::Cues;

class AlignVerdict : public CuemgrTest {};

constexpr int32_t kAll = CUEMGR_ALIGN_RATE | CUEMGR_ALIGN_SEGMENTS;

struct Shape {
    const char *name;
    Cues ref, trk;
    int32_t options;
    int32_t reason;  // the reason it must give
};

// The verdict each shape must give, and what goes with it: matched exactly with reason
// "matched", a confidence below a match's for every other reason, no stretch in doubt but with
// that reason.
TEST_F(AlignVerdict, EachShapeGetsItsReason) {
    std::vector<Shape> shapes_;
    const bool slow = slow_run();
    // Unrelated random tracks of 100-400 cues of 1-3 ms over ten minutes.
    for (uint64_t i = 0; i < (slow ? 2u : 6u); ++i) {
        Rng rng{i + 500};
        const int32_t na = rng.range(100, 400), nb = rng.range(100, 400);
        shapes_.push_back({"unrelated tiny cues", shapes::tiny(i * 2 + 1, na, 0, 600000),
                           shapes::tiny(i * 2 + 2, nb, 0, 600000), 0, CUEMGR_ALIGN_OTHER_FILM});
    }
    // The same sparse tiny cues moved: nothing else fits them so.
    const Cues sparse = shapes::tiny(7, 300, 0, 7200000);
    shapes_.push_back({"sparse tiny cues, moved", sparse, shapes::moved(sparse, -19299, 0, 1), kAll, CUEMGR_ALIGN_MATCHED});
    shapes_.push_back({"sparse tiny cues, unrelated", sparse, shapes::tiny(8, 300, 0, 7200000), 0, CUEMGR_ALIGN_OTHER_FILM});
    // 800 ms every second, against a slice of itself moved 3,217 ms, with and without jitter.
    const Cues beat = shapes::periodic(1200, 1000, 800, 10000);
    const Cues slice(beat.begin() + 300, beat.begin() + 700);
    shapes_.push_back({"periodic", beat, shapes::moved(slice, 3217, 0, 1), kAll, CUEMGR_ALIGN_AMBIGUOUS});
    if (!slow)
        shapes_.push_back({"periodic, jitter 30 ms", beat, shapes::moved(slice, 3217, 30, 2), kAll, CUEMGR_ALIGN_AMBIGUOUS});
    // A 12-minute short of 76 cues against a dense 90-minute feature of 735.
    for (uint64_t seed = 1; seed <= 3; ++seed) {
        shapes_.push_back({"short against a dense long film", shapes::spread(seed * 17, 735, 60000, 5400000),
                           shapes::spread(seed * 19 + 1, 76, 30000, 720000), kAll, CUEMGR_ALIGN_OTHER_FILM});
    }
    // A handful of a film's cues, moved 1.5 s: they fit, but so would chance.
    const Cues film = pairs::film(5, 400);
    for (int32_t n = 3; n <= 8; ++n) {
        const Cues few(film.begin() + 50, film.begin() + 50 + n);
        shapes_.push_back({"few cues", film, shapes::moved(few, 1500, 100, static_cast<uint64_t>(n)), kAll,
                           CUEMGR_ALIGN_TOO_FEW});
    }
    for (const Shape &s : shapes_) {
        SCOPED_TRACE(s.name);
        cuemgr_clear();
        const int32_t ref = pairs::make(s.ref, "ref.mkv"), trk = pairs::make(s.trk, "other.srt");
        ASSERT_EQ(cuemgr_align(trk, ref, s.options, 0), 0) << cuemgr_last_error();
        EXPECT_EQ(cuemgr_align_reason(trk), s.reason) << "confidence " << cuemgr_align_confidence(trk);
        EXPECT_EQ(cuemgr_align_matched(trk), s.reason == CUEMGR_ALIGN_MATCHED ? 1 : 0);
        if (s.reason == CUEMGR_ALIGN_MATCHED) {
            EXPECT_EQ(cuemgr_align_delay_ms(trk), -19299);
            EXPECT_GE(cuemgr_align_confidence(trk), 0.2);
        } else {
            EXPECT_LT(cuemgr_align_confidence(trk), 0.2);
        }
        EXPECT_EQ(cuemgr_align_doubt_count(trk), 0);
    }
}

// The covered share of [from, to) that [lo, hi) takes.
double share_in(int64_t lo, int64_t hi, int64_t from, int64_t to) {
    const int64_t common = std::max<int64_t>(0, std::min(hi, to) - std::max(lo, from));
    return hi > lo ? static_cast<double>(common) / static_cast<double>(hi - lo) : 0.0;
}

// A track whose second half is another film's, and one whose later part sits behind a break
// the offset alone cannot follow: not matched, and the stretch in doubt named, lying in that
// part and covering at least half of it, with the delay it fits best at.
TEST_F(AlignVerdict, APartThatDoesNotFitIsNamed) {
    struct Case {
        const char *name;
        int64_t film_ms;
        bool other;            // the later part is another film's; else it comes late by a break
        int32_t options;
    };
    const Case cases[] = {
        {"one hour, second half another film's", 3600000, true, kAll},
        {"nine minutes, second half another film's", 540000, true, kAll},
        {"two hours, a break of 200 s at two thirds, offset alone", 7200000, false, 0},
    };
    for (const Case &c : cases) {
        for (uint64_t seed = 1; seed <= (slow_run() ? 1u : 3u); ++seed) {
            SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
            cuemgr_clear();
            Cues ref, trk;
            int64_t part_from = 0, part_to = 0, part_delay = 0;  // the part in doubt, on the track's clock
            if (c.other) {
                const shapes::Pair h = shapes::half_other(seed, c.film_ms, 2500, c.film_ms / 2);
                ref = h.ref;
                trk = h.trk;
                part_from = c.film_ms / 2 + 2500;
                part_to = trk.back().second;
            } else {
                const std::vector<speech::Event> events = speech::film(seed * 1000 + 7, c.film_ms);
                speech::Timing m;
                m.delay_ms = 1000;
                m.wander_ms = 150;
                m.break_at_ms = 2 * c.film_ms / 3;
                m.break_ms = 200000;
                const speech::Pair p = speech::same_film(events, speech::Timing{}, m, 15, seed);
                ref = p.ref.cues;
                trk = p.trk.cues;
                part_from = 2 * c.film_ms / 3 + 201000;
                part_to = trk.back().second;
                part_delay = 201000;
            }
            const int32_t r = pairs::make(ref, "ref.mkv"), t = pairs::make(trk, "other.srt");
            ASSERT_EQ(cuemgr_align(t, r, c.options, 0), 0) << cuemgr_last_error();
            EXPECT_EQ(cuemgr_align_matched(t), 0);
            ASSERT_EQ(cuemgr_align_reason(t), CUEMGR_ALIGN_IN_DOUBT) << "confidence " << cuemgr_align_confidence(t);
            const int32_t n = cuemgr_align_doubt_count(t);
            ASSERT_GE(n, 1);
            int64_t named = 0, inside = 0;
            for (int32_t i = 0; i < n; ++i) {
                const int64_t lo = cuemgr_align_doubt_from_ms(t, i), hi = cuemgr_align_doubt_to_ms(t, i);
                ASSERT_LT(lo, hi);
                if (i > 0) {
                    EXPECT_GT(lo, cuemgr_align_doubt_to_ms(t, i - 1));
                }
                named += hi - lo;
                inside += static_cast<int64_t>(share_in(lo, hi, part_from, part_to) * static_cast<double>(hi - lo));
                if (!c.other) {
                    EXPECT_NEAR(cuemgr_align_doubt_delay_ms(t, i), part_delay, 500);
                }
            }
            EXPECT_GE(static_cast<double>(inside), 0.75 * static_cast<double>(named)) << inside << " of " << named;
            EXPECT_GE(static_cast<double>(inside), 0.5 * static_cast<double>(part_to - part_from));
            EXPECT_LT(cuemgr_align_confidence(t), 0.7);
            EXPECT_EQ(cuemgr_align_doubt_from_ms(t, n), 0);
            // With the split the break asks for, the map follows it and the track matches.
            if (!c.other) {
                ASSERT_EQ(cuemgr_align(t, r, CUEMGR_ALIGN_SEGMENTS, 0), 0);
                EXPECT_EQ(cuemgr_align_reason(t), CUEMGR_ALIGN_MATCHED);
                EXPECT_EQ(cuemgr_align_doubt_count(t), 0);
            }
        }
    }
}

// Speech found at 40-50 % recall (quiet speech over music), a track with a 60 s break in the
// middle, with and without one 70 s cue over the break: the break is split, the track matched
// and at least 95 % of its cues within 300 ms of their film time once applied.
TEST_F(AlignVerdict, BreaksAreSplitOnQuietSpeech) {
    for (const int recall : {40, 50}) {
        for (const bool long_cue : {false, true}) {
            for (uint64_t seed = 1; seed <= (slow_run() ? 1u : 4u); ++seed) {
                SCOPED_TRACE("recall " + std::to_string(recall) + (long_cue ? ", a long cue" : "") + ", seed " +
                             std::to_string(seed));
                cuemgr_clear();
                const shapes::Pair q = shapes::quiet_speech(seed, 1800000, recall, 1500, 900000, 60000, long_cue);
                const int32_t t = pairs::make(q.trk, "other.srt");
                std::vector<int32_t> starts, ends;
                for (const auto &[s, e] : q.ref) {
                    starts.push_back(s);
                    ends.push_back(e);
                }
                ASSERT_EQ(cuemgr_align_spans(t, static_cast<int32_t>(starts.size()), starts.data(), ends.data(), kAll, 0), 0)
                    << cuemgr_last_error();
                EXPECT_EQ(cuemgr_align_reason(t), CUEMGR_ALIGN_MATCHED) << cuemgr_align_confidence(t);
                ASSERT_GE(cuemgr_align_segment_count(t), 2);
                EXPECT_NEAR(cuemgr_align_segment_delay_ms(t, 0), 1500, 300);
                EXPECT_NEAR(cuemgr_align_segment_delay_ms(t, cuemgr_align_segment_count(t) - 1), 61500, 300);
                // The first segment holds from the track's first cue, not from the first noise.
                EXPECT_NEAR(cuemgr_align_segment_from_ms(t, 0), q.trk.front().first - cuemgr_align_segment_delay_ms(t, 0), 1);
                ASSERT_EQ(cuemgr_apply_alignment(t), 0);
                size_t near = 0;
                for (size_t i = 0; i < q.true_start.size(); ++i)
                    near += std::abs(cuemgr_cue_start_ms(t, static_cast<int32_t>(i)) - q.true_start[i]) <= 300 ? 1 : 0;
                EXPECT_GE(near * 100, q.true_start.size() * 95) << near << " of " << q.true_start.size();
            }
        }
    }
}

}  // namespace
