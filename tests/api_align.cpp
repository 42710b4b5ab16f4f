// Aligning a track to a reference track: offsets, rates and segments found on generated pairs,
// the exact optimum against the brute-force search, applying the result, the errors, and the
// map and verdict on independently timed pairs of one film and on pairs of different films.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "align_brute.h"
#include "align_pairs.h"
#include "align_speech.h"
#include "cuemgr_test.h"
#include "slow_run.h"

namespace {

using pairs::Change;
using pairs::Cues;

class AlignTest : public CuemgrTest {};

// One row of the offset table. The name only labels failures, while the change both builds the
// second track and supplies the expected answer through its delay_ms.
struct Case {
    const char *name;
    Change change;
};

// The second track made as two languages of one film would be: dropped and split cues, jitter,
// and two lines per cue where the reference has one.
Change messy(Change c) {
    // The change is taken by value, so the rate, delay and break in it pass through untouched and
    // a test can still compare its result with them.
    c.jitter_ms = 150;
    c.drop_percent = 10;
    c.split_percent = 10;
    return c;
}

// The earliest start of a cue of the track that lasts: where its first segment begins.
int32_t first_start(const Cues &cues) {
    int32_t first = INT32_MAX;
    for (const auto &[start, end] : cues)
        if (end > start) first = std::min(first, start);
    return first;
}

TEST_F(AlignTest, ConstantOffsetWithin50Ms) {
    const Case cases[] = {
        {"none", {1, 1, 0}},
        {"late 1.5 s", {1, 1, 1500}},
        {"early 0.7 s", {1, 1, -700}},
        {"late 9 min", {1, 1, 540000}},
        {"early 4 min", {1, 1, -240000}},
        {"late 1.5 s, messy", messy({1, 1, 1500})},
        {"early 12.3 s, messy", messy({1, 1, -12345})},
        {"late 3 min, messy", messy({1, 1, 180000})},
    };
    for (uint64_t seed = 1; seed <= 3; ++seed) {
        const Cues film = pairs::film(seed, 700);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
            cuemgr_clear();
            const int32_t ref = pairs::make(film, "ref.mkv");
            const Cues cues = pairs::derive(film, c.change, seed * 77).cues;
            const int32_t trk = pairs::make(cues, "other.srt", 2);
            ASSERT_EQ(cuemgr_align(trk, ref, 0, 0), 0) << cuemgr_last_error();
            EXPECT_NEAR(cuemgr_align_delay_ms(trk), c.change.delay_ms, 50);
            EXPECT_EQ(cuemgr_align_rate(trk), 1.0);
            ASSERT_EQ(cuemgr_align_segment_count(trk), 1);
            EXPECT_EQ(cuemgr_align_segment_delay_ms(trk, 0), cuemgr_align_delay_ms(trk));
            // The first segment holds from the track's first cue, mapped.
            EXPECT_EQ(cuemgr_align_segment_from_ms(trk, 0), first_start(cues) - cuemgr_align_delay_ms(trk));
            EXPECT_GT(cuemgr_align_score_after(trk), 0.8);
            EXPECT_LE(cuemgr_align_score_after(trk), 1.0);
            if (std::abs(c.change.delay_ms) >= 10000) {
                EXPECT_LT(cuemgr_align_score_before(trk), 0.7);
            }
            // Every option on finds the same offset when nothing else changed.
            ASSERT_EQ(cuemgr_align(trk, ref, CUEMGR_ALIGN_RATE | CUEMGR_ALIGN_SEGMENTS, 0), 0);
            EXPECT_EQ(cuemgr_align_rate(trk), 1.0);
            EXPECT_NEAR(cuemgr_align_segment_delay_ms(trk, 0), c.change.delay_ms, 50);
            EXPECT_EQ(cuemgr_align_segment_count(trk), 1);
        }
    }
}

TEST_F(AlignTest, RateAndItsOffset) {
    // Each ratio appears with its inverse, so the search is tested for tracks that run slower and
    // faster than the reference.
    const int64_t ratios[][2] = {{25000, 23976}, {23976, 25000}, {24000, 23976}, {23976, 24000},
                                 {25, 24},       {24, 25},       {30000, 29970}, {29970, 30000}};
    const Cues film = pairs::film(11, 1300);
    for (const auto &r : ratios) {
        for (const int32_t delay : {0, 2500, -40000}) {
            SCOPED_TRACE(std::to_string(r[0]) + "/" + std::to_string(r[1]) + " delay " + std::to_string(delay));
            cuemgr_clear();
            const int32_t ref = pairs::make(film, "ref.mkv");
            const int32_t trk = pairs::make(pairs::derive(film, messy({r[0], r[1], delay}), 5).cues, "other.srt");
            ASSERT_EQ(cuemgr_align(trk, ref, CUEMGR_ALIGN_RATE, 0), 0) << cuemgr_last_error();
            // The tolerance demands the ratio itself and not an estimate. 25000/23976 is 1.04271
            // and 25/24 is 1.04167, so taking one for the other would be wrong by about 0.001, far
            // more than 1e-12.
            EXPECT_NEAR(cuemgr_align_rate(trk), static_cast<double>(r[0]) / static_cast<double>(r[1]), 1e-12);
            ASSERT_EQ(cuemgr_align_segment_count(trk), 1);
            EXPECT_NEAR(cuemgr_align_segment_delay_ms(trk, 0), delay, 50);
            EXPECT_GT(cuemgr_align_score_after(trk), 0.8);
        }
    }
}

// The share of the track's cues whose start, after applying the alignment, lies within 200 ms
// of its true time on the reference's clock.
double share_placed(int32_t trk, const pairs::Derived &d) {
    // Applying uses the result up, so a caller must read segments and scores before calling this.
    // The check is an EXPECT because the ASSERT macros need a function returning void.
    EXPECT_EQ(cuemgr_apply_alignment(trk), 0) << cuemgr_last_error();
    int32_t good = 0;
    // Cue i is compared with true_start[i], which relies on the track having been made from d.cues
    // in order and on applying keeping the cue indices. The list must not be empty, since the
    // share would then be 0/0.
    for (size_t i = 0; i < d.true_start.size(); ++i)
        good += std::abs(cuemgr_cue_start_ms(trk, static_cast<int32_t>(i)) - d.true_start[i]) <= 200 ? 1 : 0;
    return static_cast<double>(good) / static_cast<double>(d.true_start.size());
}

TEST_F(AlignTest, SegmentsPlaceTheCuesAroundAnAdBreak) {
    struct Row {
        const char *name;
        Change change;
        int32_t options;
    };
    // In the rows with a break, the fourth number is where it falls and the fifth how long it is,
    // both in ms: 1500000 and 30000 mean 30 s at 25 minutes. Rows without one leave break_at_ms
    // negative, which the segment check below relies on.
    const Row rows[] = {
        {"break of 30 s", messy({1, 1, 1000, 1500000, 30000}), CUEMGR_ALIGN_SEGMENTS},
        {"break of 200 s", messy({1, 1, -2000, 2500000, 200000}), CUEMGR_ALIGN_SEGMENTS},
        {"break of 95 s early on", messy({1, 1, 0, 400000, 95000}), CUEMGR_ALIGN_SEGMENTS},
        {"break of 60 s at another rate", messy({25000, 23976, 1500, 2000000, 60000}),
         CUEMGR_ALIGN_SEGMENTS | CUEMGR_ALIGN_RATE},
        {"no break", messy({1, 1, 700}), CUEMGR_ALIGN_SEGMENTS},
    };
    for (uint64_t seed = 1; seed <= 3; ++seed) {
        const Cues film = pairs::film(seed * 31, 1300);
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(row.name) + ", seed " + std::to_string(seed));
            cuemgr_clear();
            const int32_t ref = pairs::make(film, "ref.mkv");
            const pairs::Derived d = pairs::derive(film, row.change, seed);
            const int32_t trk = pairs::make(d.cues, "other.srt", 2);
            ASSERT_EQ(cuemgr_align(trk, ref, row.options, 0), 0) << cuemgr_last_error();
            const int32_t n = cuemgr_align_segment_count(trk);
            // A break needs at least two segments. Up to four are accepted because the search may
            // cut more often than the track was changed; whether the cuts are good is judged by
            // where the cues land.
            EXPECT_GE(n, row.change.break_at_ms >= 0 ? 2 : 1);
            EXPECT_LE(n, 4);
            for (int32_t i = 1; i < n; ++i)
                EXPECT_GT(cuemgr_align_segment_from_ms(trk, i), cuemgr_align_segment_from_ms(trk, i - 1));
            EXPECT_GT(cuemgr_align_score_after(trk), 0.8);
            EXPECT_GE(share_placed(trk, d), 0.95);
        }
    }
}

// Small random tracks, the library's constant offset against the brute-force search.
TEST_F(AlignTest, OffsetIsTheExactOptimum) {
    // The fixed seed makes all 300 rounds the same on every run, so a failing round number can be
    // reproduced.
    Rng rng{2024};
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        cuemgr_clear();
        Cues a, b;
        const int na = rng.range(1, 12), nb = rng.range(1, 12);
        const int32_t span = rng.range(2000, 30000);
        for (int i = 0; i < na; ++i) {
            const int32_t s = rng.range(-1000, span);
            // About one reference cue in ten draws its length from -50 upwards and so may be empty
            // or backwards. If no cue of the reference has a positive length, its coverage is
            // empty and the library has to refuse it.
            a.push_back({s, s + rng.range(rng.chance(10) ? -50 : 1, 4000)});
        }
        for (int i = 0; i < nb; ++i) {
            const int32_t s = rng.range(-1000, span);
            // Lengths start at 1 here, so the second track always covers some time and the
            // division by its length further down is never by zero.
            b.push_back({s, s + rng.range(1, 4000)});
        }
        // A fifth of the rounds use a tiny range, where the best offset often lies at the edge,
        // and this can also draw 0, which asks for the default range.
        const int32_t range = rng.chance(20) ? rng.range(0, 50) : rng.range(1, 8000);
        const int32_t ref = pairs::make(a, "a"), trk = pairs::make(b, "b");
        const std::vector<brute::Span> ca = brute::coverage(a), cb = brute::coverage(b);
        const int32_t rc = cuemgr_align(trk, ref, 0, range);
        if (ca.empty()) {
            EXPECT_EQ(rc, CUEMGR_BAD_STATE);
            EXPECT_STREQ(cuemgr_last_error(), "empty");
            continue;
        }
        ASSERT_EQ(rc, 0) << cuemgr_last_error();
        const int64_t effective = range == 0 ? CUEMGR_ALIGN_DEFAULT_RANGE_MS : range;
        // Drawn ranges end at 8000, so only the default range can exceed this limit. Such a round
        // has still checked that the call succeeds.
        if (effective > 20000) continue;  // too slow for the plain search; covered below
        const brute::Best best = brute::best_offset(ca, cb, effective);
        const double len = static_cast<double>(brute::length(cb));
        // Equality is exact, so when several offsets give the same greatest overlap, the library
        // and the plain search must also settle the tie alike.
        EXPECT_EQ(cuemgr_align_delay_ms(trk), best.offset);
        // The score is the share of the track's own covered time that falls on the reference, so
        // the divisor is the length of cb and not of ca.
        EXPECT_DOUBLE_EQ(cuemgr_align_score_after(trk), static_cast<double>(best.overlap) / len);
        EXPECT_DOUBLE_EQ(cuemgr_align_score_before(trk), static_cast<double>(brute::overlap(ca, cb, 0)) / len);
    }
}

// A pair of film tracks: the offset of the library's search is the brute force's over the range.
TEST_F(AlignTest, OffsetOfAFilmIsTheExactOptimum) {
    const Cues film = pairs::film(5, 300);
    const pairs::Derived d = pairs::derive(film, messy({1, 1, 4321}), 9);
    const int32_t ref = pairs::make(film, "a"), trk = pairs::make(d.cues, "b");
    // The range is given explicitly to keep the plain search affordable, and it comfortably
    // contains the shift of 4321.
    const int32_t range = 20000;
    ASSERT_EQ(cuemgr_align(trk, ref, 0, range), 0);
    const brute::Best best = brute::best_offset(brute::coverage(film), brute::coverage(d.cues), range);
    EXPECT_EQ(cuemgr_align_delay_ms(trk), best.offset);
    EXPECT_DOUBLE_EQ(cuemgr_align_score_after(trk),
                     static_cast<double>(best.overlap) / static_cast<double>(brute::length(brute::coverage(d.cues))));
}

// Sparse tracks of 1-3 ms cues over hours, searched over ranges of minutes to hours: the
// overlap is a sum of narrow peaks a few milliseconds wide, and the search sums and refines
// its grid of offsets a part at a time. Some track cues are placed so that their overlap with
// a reference cue ends, or begins, exactly at an offset -range + k * 2^j: the edges of every
// grid of power-of-two cells from -range, so of the search's parts and cells whatever their
// size. A few cues of the reference come again in the track at a hidden delay, so that the
// optimum is a few milliseconds somewhere. The brute force asks every pair at every offset
// where it meets.
TEST_F(AlignTest, SparseTinyCuesOverHoursAreTheExactOptimum) {
    const int rounds = slow_run() ? 24 : 240;
    const int32_t most_cues = slow_run() ? 24 : 90;
    const int32_t ranges[] = {45000, 600000, 3600000, 7200000};
    Rng rng{0x5ba25e};
    for (int round = 0; round < rounds; ++round) {
        cuemgr_clear();
        const int32_t range = ranges[round % 4];
        const int32_t hours = rng.range(1, 3) * 3600000, hidden = rng.range(-range, range);
        auto tiny = [&](int32_t start) { return std::pair<int32_t, int32_t>{start, start + rng.range(1, 3)}; };
        Cues a, b;
        const int32_t na = rng.range(1, most_cues), nb = rng.range(1, most_cues);
        for (int32_t i = 0; i < na; ++i) a.push_back(tiny(rng.range(0, hours)));
        for (int32_t i = 0; i < nb; ++i) {
            const auto &x = a[rng.range(0, na - 1)];
            const int32_t kind = rng.range(0, 3);
            if (kind == 0) {
                b.push_back(tiny(rng.range(0, hours)));
                continue;
            }
            // An offset on a grid edge, from -range on in steps of 2^j.
            const int64_t step = int64_t{1} << rng.range(6, 21);
            const int64_t edge = -range + step * rng.range(0, (2 * int64_t{range}) / step);
            const int32_t len = rng.range(1, 3);
            if (kind == 1) {
                // The pair's overlap is back to 0 at the edge: b.hi - x.lo = edge.
                const int64_t hi = x.first + edge;
                b.push_back({static_cast<int32_t>(hi - len), static_cast<int32_t>(hi)});
            } else if (kind == 2) {
                // The pair's overlap rises from the edge: b.lo - x.hi = edge.
                const int64_t lo = x.second + edge;
                b.push_back({static_cast<int32_t>(lo), static_cast<int32_t>(lo + len)});
            } else {
                b.push_back({x.first + hidden, x.second + hidden});
            }
        }
        SCOPED_TRACE("round " + std::to_string(round) + ", range " + std::to_string(range) + ", cues " +
                     std::to_string(na) + " and " + std::to_string(nb));
        const int32_t ref = pairs::make(a, "a"), trk = pairs::make(b, "b");
        ASSERT_EQ(cuemgr_align(trk, ref, 0, range), 0) << cuemgr_last_error();
        const std::vector<brute::Span> ca = brute::coverage(a), cb = brute::coverage(b);
        const brute::Best best = brute::best_offset_by_pairs(ca, cb, range);
        ASSERT_EQ(brute::overlap(ca, cb, best.offset), best.overlap);
        const int32_t got = cuemgr_align_delay_ms(trk);
        EXPECT_EQ(got, best.offset) << "overlap there " << brute::overlap(ca, cb, got) << " against "
                                    << best.overlap;
        EXPECT_DOUBLE_EQ(cuemgr_align_score_after(trk),
                         static_cast<double>(best.overlap) / static_cast<double>(brute::length(cb)));
    }
}

TEST_F(AlignTest, ApplyRewritesTimesAndKeepsTheRest) {
    // Cues added out of order, one of them without duration, all 1.5 s late.
    const int32_t ref = make_track({{1000, 3000, {"one"}}, {4000, 6000, {"two"}}, {8000, 9000, {"three"}}});
    const int32_t trk = make_track(
        {{9500, 10500, {"drei"}}, {2500, 4500, {"eins", "zweite Zeile"}}, {5500, 7500, {"zwei"}}, {7000, 7000, {"leer"}}},
        true, "de.srt", 0);
    // Hash and index are kept from before, to show later that rewriting the times leaves the
    // track's identity alone.
    const std::string hash = cuemgr_file_hash(trk);
    const int32_t index = cuemgr_index(trk);
    ASSERT_EQ(cuemgr_align(trk, ref, 0, 5000), 0);
    EXPECT_EQ(cuemgr_align_delay_ms(trk), 1500);
    EXPECT_EQ(cuemgr_align_score_after(trk), 1.0);
    // The track covers 1000 + 2000 + 2000 = 5000 ms, the cue without duration adding nothing.
    // Unshifted, it meets the reference at 2500-3000, 4000-4500 and 5500-6000, which is 1500 ms.
    EXPECT_EQ(cuemgr_align_score_before(trk), 1500.0 / 5000.0);
    // A repeated finalisation changes no time and keeps the result.
    ASSERT_EQ(cuemgr_finalize(trk), 0);
    ASSERT_EQ(cuemgr_align_segment_count(trk), 1);
    // Aligning only stores a result. The cue times are still the old ones, the earliest starting
    // at 2500, so nothing is found at 1000.
    EXPECT_EQ(cuemgr_cue_at(trk, 1000), -1);

    ASSERT_EQ(cuemgr_apply_alignment(trk), 0) << cuemgr_last_error();
    // Indices follow the order of adding, not of time: cue 0 goes from 9500 to 8000. The cue
    // without duration moves as well and keeps its zero length.
    const int32_t want[][2] = {{8000, 9000}, {1000, 3000}, {4000, 6000}, {5500, 5500}};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(cuemgr_cue_start_ms(trk, i), want[i][0]) << i;
        EXPECT_EQ(cuemgr_cue_end_ms(trk, i), want[i][1]) << i;
    }
    EXPECT_STREQ(cuemgr_cue_line(trk, 1, 1), "zweite Zeile");
    EXPECT_EQ(cuemgr_file_hash(trk), hash);
    EXPECT_EQ(cuemgr_index(trk), index);
    // The shift is written into the cue times and not into the track's delay.
    EXPECT_EQ(cuemgr_delay_ms(trk), 0);
    // The lookups answer on the reference's clock now.
    EXPECT_EQ(cuemgr_cue_at(trk, 1000), 1);
    EXPECT_EQ(cuemgr_cue_at(trk, 8999), 0);
    // An end is exclusive: 8999 still belongs to the cue ending at 9000, but 3000 no longer to the
    // one ending there.
    EXPECT_EQ(cuemgr_cue_at(trk, 3000), -1);
    // The return value is a status, not a number of cues; the count and indices are read
    // separately afterwards.
    ASSERT_EQ(cuemgr_active_cues(trk, 4500), 0);
    ASSERT_EQ(cuemgr_active_count(), 1);
    EXPECT_EQ(cuemgr_active_index(0), 2);
    // The result has been used.
    EXPECT_EQ(cuemgr_align_segment_count(trk), 0);
    // A second application is refused, so the times cannot be shifted twice by one result.
    EXPECT_EQ(cuemgr_apply_alignment(trk), CUEMGR_BAD_STATE);
    EXPECT_STREQ(cuemgr_last_error(), "no alignment");
    // Aligned again, the track needs nothing more.
    ASSERT_EQ(cuemgr_align(trk, ref, 0, 5000), 0);
    EXPECT_EQ(cuemgr_align_delay_ms(trk), 0);
    EXPECT_EQ(cuemgr_align_score_before(trk), 1.0);
}

TEST_F(AlignTest, ApplyWithRateAndSegmentsRoundsAndClamps) {
    // The reference at 23.976 fps, the track at 25 fps: times shrink by 23976/25000.
    Cues film = pairs::film(3, 600);
    const pairs::Derived d = pairs::derive(film, {23976, 25000, -3000}, 1);
    const int32_t ref = pairs::make(film, "ref");
    // The extreme cues go at the end, so indices below film.size() still match the film's cues.
    // That also needs a change without drops or splits, which is why messy is not used here.
    Cues with_extremes = d.cues;
    with_extremes.push_back({INT32_MIN, INT32_MIN + 5});
    with_extremes.push_back({INT32_MAX - 5, INT32_MAX});
    const int32_t trk = pairs::make(with_extremes, "trk");
    ASSERT_EQ(cuemgr_align(trk, ref, CUEMGR_ALIGN_RATE, 0), 0);
    ASSERT_EQ(cuemgr_align_segment_delay_ms(trk, 0), -3000);
    EXPECT_NEAR(cuemgr_align_rate(trk), 23976.0 / 25000.0, 1e-15);
    ASSERT_EQ(cuemgr_apply_alignment(trk), 0);
    for (size_t i = 0; i < film.size(); ++i) {
        // Cue times are whole milliseconds, so converting to the track's clock and back can cost
        // one.
        EXPECT_NEAR(cuemgr_cue_start_ms(trk, static_cast<int32_t>(i)), film[i].first, 1) << i;
        EXPECT_NEAR(cuemgr_cue_end_ms(trk, static_cast<int32_t>(i)), std::max(film[i].second, film[i].first + 208), 1) << i;
    }
    const int32_t n = static_cast<int32_t>(film.size());
    // Undoing the delay and rate gives about (-2147483648 + 3000) * 25000 / 23976 = -2.24e9, below
    // what 32 bits hold, so the start must stop at INT32_MIN instead of wrapping. The last cue's
    // end does the same at the top.
    EXPECT_EQ(cuemgr_cue_start_ms(trk, n), INT32_MIN);
    EXPECT_EQ(cuemgr_cue_end_ms(trk, n + 1), INT32_MAX);
    EXPECT_EQ(cuemgr_cue_at(trk, film[10].first), 10);
}

TEST_F(AlignTest, Errors) {
    const int32_t ref = make_track({{1000, 2000, {"a"}}});
    const int32_t trk = make_track({{1500, 2500, {"b"}}});
    const int32_t open = make_track({{1000, 2000, {"c"}}}, false);
    const int32_t empty = make_track({});
    const int32_t blank = make_track({{3000, 3000, {"zero"}}, {5000, 4000, {"backwards"}}});
    struct Row {
        int32_t id, ref, options, range, rc;
        const char *message;
    };
    const Row rows[] = {
        {trk, 63, 0, 0, 1, "no such id"},
        {trk, -1, 0, 0, 1, "no such id"},
        {64, ref, 0, 0, 1, "no such id"},
        {-7, ref, 0, 0, 1, "no such id"},
        {trk, trk, 0, 0, 5, "aligned to itself"},
        {open, ref, 0, 0, 5, "not finalized"},
        {trk, open, 0, 0, 5, "not finalized"},
        {trk, ref, 4, 0, 5, "bad options"},
        {trk, ref, -1, 0, 5, "bad options"},
        {trk, ref, 0, -1, 5, "bad range"},
        {trk, ref, 0, INT32_MIN, 5, "bad range"},
        {empty, ref, 0, 0, 5, "empty"},
        {trk, empty, 0, 0, 5, "empty"},
        {blank, ref, 0, 0, 5, "empty"},
        {trk, blank, 3, 0, 5, "empty"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::to_string(r.id) + " to " + std::to_string(r.ref) + ": " + r.message);
        // A result from before is dropped by any call that names the track.
        if (cuemgr_align(trk, ref, 0, 0) != 0) ADD_FAILURE() << cuemgr_last_error();
        EXPECT_EQ(cuemgr_align(r.id, r.ref, r.options, r.range), r.rc);
        EXPECT_STREQ(cuemgr_last_error(), r.message);
        EXPECT_EQ(cuemgr_align_segment_count(trk), r.id == trk ? 0 : 1);
        EXPECT_EQ(cuemgr_align_segment_count(r.id), 0);
    }
    // The neutral getters.
    for (const int32_t id : {trk, 63, -1}) {
        EXPECT_EQ(cuemgr_align_delay_ms(id), 0);
        EXPECT_EQ(cuemgr_align_rate(id), 0.0);
        EXPECT_EQ(cuemgr_align_segment_from_ms(id, 0), 0);
        EXPECT_EQ(cuemgr_align_segment_delay_ms(id, 0), 0);
        EXPECT_EQ(cuemgr_align_score_before(id), 0.0);
        EXPECT_EQ(cuemgr_align_score_after(id), 0.0);
        EXPECT_EQ(cuemgr_align_matched(id), 0);
        EXPECT_EQ(cuemgr_align_confidence(id), 0.0);
    }
    EXPECT_EQ(cuemgr_apply_alignment(63), 1);
    EXPECT_STREQ(cuemgr_last_error(), "no such id");
    EXPECT_EQ(cuemgr_apply_alignment(ref), 5);
    EXPECT_STREQ(cuemgr_last_error(), "no alignment");
    // Segment indices out of range, and a result gone with its track.
    ASSERT_EQ(cuemgr_align(trk, ref, 0, 0), 0);
    EXPECT_EQ(cuemgr_last_error()[0], '\0');
    EXPECT_EQ(cuemgr_align_delay_ms(trk), 500);
    EXPECT_EQ(cuemgr_align_segment_delay_ms(trk, 1), 0);
    EXPECT_EQ(cuemgr_align_segment_delay_ms(trk, -1), 0);
    ASSERT_EQ(cuemgr_destroy(trk), 0);
    EXPECT_EQ(cuemgr_align_segment_count(trk), 0);
    EXPECT_EQ(cuemgr_align_confidence(trk), 0.0);
    EXPECT_EQ(make_track({{0, 10, {"x"}}}), trk);
    EXPECT_EQ(cuemgr_align_segment_count(trk), 0);
}

TEST_F(AlignTest, TracksThatNeverMeet) {
    // Farther apart than the range: no offset gives any overlap, and the answer is 0.
    const int32_t ref = make_track({{0, 1000, {"a"}}, {2000, 3000, {"b"}}});
    // At an unchanged rate the track would need a delay above 897000 to touch the cue ending at
    // 3000.
    const int32_t trk = make_track({{900000, 901000, {"c"}}});
    ASSERT_EQ(cuemgr_align(trk, ref, CUEMGR_ALIGN_RATE | CUEMGR_ALIGN_SEGMENTS, 0), 0);
    EXPECT_EQ(cuemgr_align_delay_ms(trk), 0);
    EXPECT_EQ(cuemgr_align_rate(trk), 1.0);
    // No overlap is not an error: there is still a result with one segment, and only the score of
    // 0 shows that nothing matched.
    EXPECT_EQ(cuemgr_align_segment_count(trk), 1);
    EXPECT_EQ(cuemgr_align_score_after(trk), 0.0);
    EXPECT_EQ(cuemgr_align_score_before(trk), 0.0);
    // The whole 32-bit range apart, searched over the widest range.
    const int32_t far = make_track({{INT32_MAX - 1000, INT32_MAX, {"d"}}});
    const int32_t low = make_track({{INT32_MIN, INT32_MIN + 1000, {"e"}}});
    // The starts are 4294966295 ms apart, about twice the widest range, and that difference does
    // not fit in 32 bits, so computing it there would wrap.
    ASSERT_EQ(cuemgr_align(far, low, 3, INT32_MAX), 0);
    EXPECT_EQ(cuemgr_align_delay_ms(far), 0);
    ASSERT_EQ(cuemgr_align(far, ref, 3, INT32_MAX), 0);
    // Both reference cues last 1000 ms and fit fully, with delays of INT32_MAX - 1000 and
    // INT32_MAX - 3000, both within the range. The smaller shift has to win the tie.
    EXPECT_EQ(cuemgr_align_delay_ms(far), INT32_MAX - 1000 - 2000);
    EXPECT_EQ(cuemgr_align_score_after(far), 1.0);
}


// ---------------------------------------------------------------- independently timed pairs

constexpr int64_t kShortFilm = 540000, kHalfHour = 1800000, kLongFilm = 7200000;

struct PairCase {
    const char *name;
    int64_t film_ms;
    speech::Timing timing;  // of the track; the reference is on the film's clock
    bool karaoke = false;
    bool partial_ref = false;  // the reference holds only the film's first half
    bool heavy = false;        // left out of slow runs
};

speech::Timing shifted(int32_t delay_ms) {
    speech::Timing m;
    m.delay_ms = delay_ms;
    m.wander_ms = 150;
    return m;
}
speech::Timing at_rate(int64_t num, int64_t den, int32_t delay_ms) {
    speech::Timing m = shifted(delay_ms);
    m.num = num;
    m.den = den;
    return m;
}
speech::Timing with_break(int32_t delay_ms, int64_t at_ms, int32_t break_ms) {
    speech::Timing m = shifted(delay_ms);
    m.break_at_ms = at_ms;
    m.break_ms = break_ms;
    return m;
}
speech::Timing losing(int32_t delay_ms, int32_t percent) {
    speech::Timing m = shifted(delay_ms);
    m.drop_percent = percent;
    return m;
}

// A pair of one film's tracks, timed independently, as library tracks (ref, trk).
struct MadePair {
    speech::Pair p;
    int32_t ref = -1, trk = -1;
};

MadePair make_pair(const PairCase &c, uint64_t seed, uint64_t other_film = 0) {
    const std::vector<speech::Event> events = speech::film(seed * 1000 + 7, c.film_ms, c.karaoke);
    speech::Timing ref_timing;
    ref_timing.karaoke = c.karaoke;
    if (c.partial_ref) ref_timing.keep_to_ms = c.film_ms / 2;
    speech::Timing m = c.timing;
    m.karaoke = c.karaoke;
    // 10 to 30 % of the events in one of the two tracks only.
    const int only = 10 + static_cast<int>(seed * 7 % 21);
    MadePair out;
    out.p = speech::same_film(events, ref_timing, m, only, seed);
    if (other_film != 0) {
        const std::vector<speech::Event> other = speech::film(seed * 1000 + other_film, c.film_ms, c.karaoke);
        out.p.trk = speech::same_film(other, ref_timing, m, only, seed + 5).trk;
    }
    out.ref = pairs::make(out.p.ref.cues, "ref.mkv");
    out.trk = pairs::make(out.p.trk.cues, "other.srt");
    return out;
}

class IndependentPairs : public CuemgrTest {};

// Same-film pairs: at least 95 % of the cue starts within 300 ms of the truth once applied,
// matched, never below the offset or rate alone by score_after, and every segment following
// the track's true delay somewhere in its stretch, starting inside the reference's cues.
TEST_F(IndependentPairs, SameFilmIsMatchedAndPlaced) {
    const int64_t s = kShortFilm, l = kLongFilm;
    const PairCase cases[] = {
        {"late 1.5 s", l, shifted(1500)},
        {"early 12.3 s", l, shifted(-12345)},
        {"late 9 min", l, shifted(540000), false, false, true},
        {"early 9.9 min", l, shifted(-595000)},
        {"short film, early 4 min", s, shifted(-240000)},
        {"25/23.976", l, at_rate(25000, 23976, 2500)},
        {"23.976/25", l, at_rate(23976, 25000, -40000), false, false, true},
        {"24/23.976", l, at_rate(24000, 23976, 0), false, false, true},
        {"23.976/24", l, at_rate(23976, 24000, 1000), false, false, true},
        {"25/24", l, at_rate(25, 24, 0), false, false, true},
        {"24/25", l, at_rate(24, 25, 0), false, false, true},
        {"30/29.97", l, at_rate(30000, 29970, -300), false, false, true},
        {"29.97/30", l, at_rate(29970, 30000, 300)},
        {"short film, break of 2.5 s in the middle", s, with_break(0, s / 2, 2500)},
        {"short film, break of 5 s at a third", s, with_break(700, s / 3, 5000)},
        {"short film, break of 30 s in the middle", s, with_break(0, s / 2, 30000)},
        {"short film, break of 200 s at a third", s, with_break(-1000, s / 3, 200000)},
        {"short film, 5 s cut out in the middle", s, with_break(0, s / 2, -5000)},
        {"long film, break of 2.5 s in the middle", l, with_break(0, l / 2, 2500)},
        {"long film, break of 5 s at a third", l, with_break(1000, l / 3, 5000), false, false, true},
        {"long film, break of 30 s in the middle", l, with_break(0, l / 2, 30000), false, false, true},
        {"long film, break of 200 s at a third", l, with_break(-2000, l / 3, 200000)},
        {"long film, 60 s cut out in the middle", l, with_break(0, l / 2, -60000), false, false, true},
        {"reference of the first half only", l, shifted(2000), false, true},
        {"track lost 30 % of its cues, late 1.5 s", l, losing(1500, 30)},
        {"karaoke, late 0.8 s", s, shifted(800), true},
        {"karaoke half an hour, early 7 s", kHalfHour, shifted(-7000), true, false, true},
    };
    const bool slow = slow_run();
    const uint64_t seeds = slow ? 1 : 3;
    for (const PairCase &c : cases) {
        if (slow && c.heavy) continue;
        for (uint64_t seed = 1; seed <= seeds; ++seed) {
            SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
            cuemgr_clear();
            const MadePair mp = make_pair(c, seed);
            const int32_t trk = mp.trk;
            ASSERT_EQ(cuemgr_align(trk, mp.ref, 0, 0), 0) << cuemgr_last_error();
            const double offset_only = cuemgr_align_score_after(trk);
            ASSERT_EQ(cuemgr_align(trk, mp.ref, CUEMGR_ALIGN_RATE, 0), 0);
            const double rate_only = cuemgr_align_score_after(trk);
            EXPECT_GE(rate_only, offset_only);
            ASSERT_EQ(cuemgr_align(trk, mp.ref, CUEMGR_ALIGN_RATE | CUEMGR_ALIGN_SEGMENTS, 0), 0);
            EXPECT_EQ(cuemgr_align_matched(trk), 1) << cuemgr_align_confidence(trk);
            EXPECT_GE(cuemgr_align_score_after(trk), rate_only);

            // Each segment: inside the reference's cues, after the one before, and on the
            // track's true delay at one of the reference's cue starts of its stretch.
            const int32_t n = cuemgr_align_segment_count(trk);
            const speech::Cues &ref_cues = mp.p.ref.cues;
            const double rate = cuemgr_align_rate(trk);
            EXPECT_NEAR(cuemgr_align_segment_from_ms(trk, 0),
                        static_cast<double>(first_start(mp.p.trk.cues) - cuemgr_align_segment_delay_ms(trk, 0)) / rate, 1.0);
            for (int32_t i = 0; i < n; ++i) {
                const int64_t from = cuemgr_align_segment_from_ms(trk, i);
                const int64_t to = i + 1 < n ? cuemgr_align_segment_from_ms(trk, i + 1) : INT64_MAX;
                EXPECT_LT(from, to);
                EXPECT_LT(from, ref_cues.back().second);
                bool follows = false;
                for (const auto &[start, end] : ref_cues) {
                    if (start < from || start >= to) continue;
                    const int64_t truth = speech::track_time(c.timing, seed * 5 + 2, start) -
                                          std::llround(static_cast<double>(start) * rate);
                    follows = follows || std::abs(truth - cuemgr_align_segment_delay_ms(trk, i)) <= 500;
                }
                EXPECT_TRUE(follows) << "segment " << i << " from " << from << " delay "
                                     << cuemgr_align_segment_delay_ms(trk, i);
            }

            const double promised = cuemgr_align_score_after(trk);
            ASSERT_EQ(cuemgr_apply_alignment(trk), 0);
            // The score is that of the times as applied.
            Cues applied;
            for (int32_t i = 0; i < static_cast<int32_t>(mp.p.trk.cues.size()); ++i)
                applied.push_back({cuemgr_cue_start_ms(trk, i), cuemgr_cue_end_ms(trk, i)});
            const std::vector<brute::Span> now = brute::coverage(applied);
            EXPECT_EQ(promised, static_cast<double>(brute::overlap(brute::coverage(ref_cues), now, 0)) /
                                    static_cast<double>(brute::length(now)));
            const std::vector<int64_t> &truth = mp.p.trk.true_start;
            size_t near = 0;
            for (size_t i = 0; i < truth.size(); ++i)
                near += std::abs(cuemgr_cue_start_ms(trk, static_cast<int32_t>(i)) - truth[i]) <= 300 ? 1 : 0;
            EXPECT_GE(near * 100, truth.size() * 95) << near << " of " << truth.size();
        }
    }
}

// Tracks of two different films: a result all the same (the host may look at it), never
// matched, its confidence low.
TEST_F(IndependentPairs, DifferentFilmsAreNotMatched) {
    const PairCase cases[] = {
        {"two-hour films", kLongFilm, shifted(0)},
        {"9-minute films", kShortFilm, shifted(0)},
        {"half-hour films", kHalfHour, shifted(3000)},
        {"karaoke", kShortFilm, shifted(0), true},
    };
    const uint64_t seeds = slow_run() ? 1 : 6;
    for (const PairCase &c : cases) {
        for (uint64_t seed = 1; seed <= seeds; ++seed) {
            SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
            cuemgr_clear();
            const MadePair mp = make_pair(c, seed, 99);
            ASSERT_EQ(cuemgr_align(mp.trk, mp.ref, CUEMGR_ALIGN_RATE | CUEMGR_ALIGN_SEGMENTS, 0), 0);
            EXPECT_GE(cuemgr_align_segment_count(mp.trk), 1);
            EXPECT_EQ(cuemgr_align_matched(mp.trk), 0);
            EXPECT_LT(cuemgr_align_confidence(mp.trk), 0.3);
            EXPECT_GE(cuemgr_align_confidence(mp.trk), 0.0);
        }
    }
}

}  // namespace
