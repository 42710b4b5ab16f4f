// Playback lookups on small hand-made tracks: the cue at a time, the active list, cue fields,
// consumed marks, the delay and the effective time, and that none of them writes the message
// buffer.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cuemgr_test.h"

namespace {

// Exercises the library's time lookups and cue accessors through its public calls alone. A test
// builds a track, queries it by id and compares cue indices, which are positions in the order of
// adding, not in start order. The active list is state inside the library that outlives the call
// that filled it, so the order of queries within a test matters. Finalisation matters too: on an
// open track the linear lookup still answers, while cue_at and the active list give nothing.
class Lookup : public CuemgrTest {};

// Copies the list out entry by entry, so that one comparison covers both its length and its order.
// It runs no query itself: the result belongs to whichever cuemgr_active_cues call came last.
std::vector<int32_t> active_list() {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < cuemgr_active_count(); ++i) out.push_back(cuemgr_active_index(i));
    return out;
}

// Adds modulo 2^32. Each term is reduced to uint32_t before it is added, because unsigned addition
// wraps where signed overflow would be undefined. For {INT32_MAX, 1} the sum is 2147483648, which
// comes back as INT32_MIN.
int32_t wrapped_sum(std::initializer_list<int64_t> terms) {
    uint32_t sum = 0;
    for (int64_t v : terms) sum += static_cast<uint32_t>(v);
    return static_cast<int32_t>(sum);
}

// One row of the table: a track, a time, and what each lookup must answer. Rows are filled by
// position, so a reordered or inserted member shifts the meaning of every row.
struct Situation {
    const char *what;
    std::vector<CueSpec> cues;
    bool finalized;
    int32_t t;
    // Index of the expected cue, or -1 for none. Cues with a negative start do not count here,
    // even when they contain the time.
    int32_t cue_at;
    // Expected answer of the linear lookup, which does consider negative starts; rows where it
    // differs from cue_at depend on that or on the track being open.
    int32_t linear;
    // Return code of cuemgr_active_cues: 0 on a finalised track, even when nothing is active, and
    // 1 on an open one.
    int32_t active_status;
    std::vector<int32_t> active;
};

constexpr int32_t kMin = INT32_MIN;
constexpr int32_t kMax = INT32_MAX;

// The rows rest on these rules: a cue contains t when start <= t < end; the highest score wins,
// and on a tie the cue added first. A score is the summed length of the non-blank lines, or -1
// without any, so {"ab", " ", "cd"} scores 4 and beats "abc" with 3. The active list ignores
// scores and goes by start, then by order of adding.
const std::vector<Situation> kSituations = {
    {"before the first start", {{1000, 2000, {"a"}}}, true, 999, -1, -1, 0, {}},
    {"at a start", {{1000, 2000, {"a"}}}, true, 1000, 0, 0, 0, {0}},
    {"just before an end", {{1000, 2000, {"a"}}}, true, 1999, 0, 0, 0, {0}},
    {"at an end (exclusive)", {{1000, 2000, {"a"}}}, true, 2000, -1, -1, 0, {}},
    {"empty cue at its own start", {{1000, 1000, {"abc"}}}, true, 1000, -1, -1, 0, {}},
    {"end before start", {{2000, 1000, {"abc"}}}, true, 1500, -1, -1, 0, {}},
    {"next cue starts where the previous ends", {{0, 1000, {"aaaa"}}, {1000, 2000, {"b"}}}, true,
     1000, 1, 1, 0, {1}},
    {"higher score wins over an earlier cue",
     {{0, 3000, {"ab"}}, {1000, 2000, {"abcd"}}}, true, 1500, 1, 1, 0, {0, 1}},
    {"equal scores: the first added wins, the list is in start order",
     {{1000, 2000, {"ab"}}, {0, 3000, {"cd"}}}, true, 1500, 0, 0, 0, {1, 0}},
    {"equal starts and scores: the first added wins",
     {{1000, 3000, {"y"}}, {1000, 2000, {"x"}}}, true, 1500, 0, 0, 0, {0, 1}},
    {"score counts every non-blank line", {{0, 3000, {"abc"}}, {0, 3000, {"ab", " ", "cd"}}}, true,
     10, 1, 1, 0, {0, 1}},
    {"a blank cue is found when alone",
     {{0, 3000, {" \t"}}, {1000, 2000, {"a"}}, {1000, 2000, {}}}, true, 500, 0, 0, 0, {0}},
    {"a blank cue loses to any scored cue, stays in the list",
     {{0, 3000, {" \t"}}, {1000, 2000, {"a"}}, {1000, 2000, {}}}, true, 1500, 1, 1, 0, {0, 1, 2}},
    {"blank and line-less cues tie at -1: the first added wins",
     {{0, 3000, {}}, {0, 3000, {"\r\n"}}}, true, 10, 0, 0, 0, {0, 1}},
    {"three cues 0-1000, 500-3000, 2000-2500 at 2200",
     {{0, 1000, {"a"}}, {500, 3000, {"bb"}}, {2000, 2500, {"c"}}}, true, 2200, 1, 1, 0, {1, 2}},
    {"three cues, the third ranking higher",
     {{0, 1000, {"a"}}, {500, 3000, {"bb"}}, {2000, 2500, {"ccc"}}}, true, 2200, 2, 2, 0, {1, 2}},
    {"negative start: only the linear lookup finds it", {{-500, 2000, {"a"}}}, true, 100, -1, 0, 0, {}},
    {"negative time inside a negative-start cue", {{-500, 2000, {"a"}}}, true, -100, -1, 0, 0, {}},
    {"negative time before every cue", {{0, 1000, {"a"}}}, true, -1, -1, -1, 0, {}},
    {"negative-start cue outranks the one cue_at sees",
     {{-10, 10000, {"zzzz"}}, {0, 10000, {"a"}}}, true, 3, 1, 0, 0, {1}},
    {"time below the longest duration: window from the first start at 0",
     {{0, 10000, {"a"}}, {5, 6, {"bb"}}, {2, 9, {"c"}}}, true, 3, 0, 0, 0, {0, 2}},
    // Longest duration 13, so at 9 the bound t - 13 is -4: clamped to 0, it keeps out the cue at -3.
    {"negative-start cue just above t - longest", {{-3, 10, {"zz"}}, {4, 12, {"a"}}}, true, 9, 1, 0,
     0, {1}},
    {"long cue far back is still found", {{0, 1000000, {"a"}}, {500000, 500001, {"bb"}}}, true,
     999999, 0, 0, 0, {0}},
    {"cue reaching INT32_MAX, just before its end", {{0, kMax, {"a"}}}, true, kMax - 1, 0, 0, 0, {0}},
    {"cue reaching INT32_MAX, at its end", {{0, kMax, {"a"}}}, true, kMax, -1, -1, 0, {}},
    {"cue at the top of the range", {{kMax - 1, kMax, {"a"}}}, true, kMax - 1, 0, 0, 0, {0}},
    {"INT32_MIN inside a cue from INT32_MIN", {{kMin, 0, {"a"}}}, true, kMin, -1, 0, 0, {}},
    // The cue from INT32_MIN to -1 lasts INT32_MAX ms, so t - longest wraps past INT32_MIN.
    {"window bound wraps at the extremes", {{kMin, -1, {"a"}}, {5, 10, {"b"}}}, true, kMin + 1, -1,
     0, 0, {}},
    {"wrapped end never contains", {{kMax - 5, kMin + 5, {"a"}}}, true, kMax - 2, -1, -1, 0, {}},
    {"open track: cue_at -1, linear takes the lowest index, active refuses",
     {{0, 1000, {"b"}}, {0, 1000, {"aaaa"}}}, false, 500, -1, 0, 1, {}},
    {"the same track finalised", {{0, 1000, {"b"}}, {0, 1000, {"aaaa"}}}, true, 500, 1, 1, 0, {0, 1}},
    {"open track, negative start", {{-10, 10, {"a"}}}, false, -5, -1, 0, 1, {}},
    {"finalised track without cues", {}, true, 0, -1, -1, 0, {}},
    {"open track without cues", {}, false, 0, -1, -1, 1, {}},
};

TEST_F(Lookup, Situations) {
    for (const Situation &s : kSituations) {
        SCOPED_TRACE(s.what);
        const int32_t id = make_track(s.cues, s.finalized);
        EXPECT_EQ(cuemgr_cue_at(id, s.t), s.cue_at);
        EXPECT_EQ(cuemgr_cue_at_linear(id, s.t), s.linear);
        EXPECT_EQ(cuemgr_active_cues(id, s.t), s.active_status);
        // Reads what the call just above left behind. Rows with status 1 expect an empty list, so
        // a refused call must not leave the previous row's entries.
        EXPECT_EQ(active_list(), s.active);
        // Frees the track before the next row, so that no row depends on tracks built by an
        // earlier one.
        ASSERT_EQ(cuemgr_destroy(id), 0);
    }
}

TEST_F(Lookup, InvalidIdsFindNothing) {
    const int32_t id = make_track({{0, 1000, {"a"}}});
    // An id within the range of slots but without a track, as opposed to -1 and 64, which lie
    // outside it.
    const int32_t free_slot = id + 1;
    for (int32_t bad : {-1, 64, kMin, kMax, free_slot}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(cuemgr_cue_at(bad, 500), -1);
        EXPECT_EQ(cuemgr_cue_at_linear(bad, 500), -1);
        // Refills the list with one entry on each pass. Without this, the count of 0 after the
        // failing call would prove nothing.
        ASSERT_EQ(cuemgr_active_cues(id, 500), 0);
        ASSERT_EQ(cuemgr_active_count(), 1);
        // A failing call empties the list too.
        EXPECT_EQ(cuemgr_active_cues(bad, 500), 1);
        EXPECT_EQ(cuemgr_active_count(), 0);
        EXPECT_EQ(cuemgr_active_index(0), -1);
    }
}

TEST_F(Lookup, ActiveListIsCutAt256InStartOrder) {
    // 300 cues containing 5000, added in falling start order with pairs of equal starts, and
    // scores 1..7 by index.
    std::vector<CueSpec> cues;
    // Integer division makes the pairs: indices 1 and 2 both start at 149, and 297 and 298 both at
    // 1. Only index 0 (start 150) and index 299 (start 0) stand alone.
    for (int32_t i = 0; i < 300; ++i) cues.push_back({(300 - i) / 2, 10000, {std::string(i % 7 + 1, 'x')}});
    const int32_t id = make_track(cues);
    std::vector<int32_t> want(300);
    for (int32_t i = 0; i < 300; ++i) want[i] = i;
    // Rebuilds the expected order independently: by start, then by index on equal starts. The
    // index tie-break is needed because std::sort does not keep equal elements in their original
    // order.
    std::sort(want.begin(), want.end(), [&](int32_t a, int32_t b) {
        return cues[a].start_ms != cues[b].start_ms ? cues[a].start_ms < cues[b].start_ms : a < b;
    });
    // The cut falls inside a pair. Starts 0 to 127 take 255 places, so the last place goes to
    // index 43 (start 128), and its partner 44 is dropped. This shows that ties are ordered before
    // the list is cut.
    want.resize(256);
    EXPECT_EQ(cuemgr_active_cues(id, 5000), 0);
    EXPECT_EQ(cuemgr_active_count(), 256);
    EXPECT_EQ(active_list(), want);
    EXPECT_EQ(cuemgr_active_index(-1), -1);
    EXPECT_EQ(cuemgr_active_index(256), -1);
    // The first cue scoring 7 (index 6) ranks highest, although it is not in the list.
    EXPECT_EQ(cuemgr_cue_at(id, 5000), 6);
    EXPECT_EQ(cuemgr_cue_at_linear(id, 5000), 6);
    // Confirms the premise of the lookups above: index 6 starts at 147, beyond the last start
    // kept, so cue_at cannot be choosing from the shortened list.
    EXPECT_EQ(std::count(want.begin(), want.end(), 6), 0);
}

TEST_F(Lookup, ActiveListBelongsToTheLastCall) {
    const int32_t a = make_track({{0, 1000, {"a"}}, {500, 1500, {"b"}}});
    const int32_t b = make_track({{0, 100, {"c"}}}, true, "other.mkv");
    ASSERT_EQ(cuemgr_active_cues(a, 700), 0);
    EXPECT_EQ(active_list(), (std::vector<int32_t>{0, 1}));
    // Another track replaces it, also with nothing.
    ASSERT_EQ(cuemgr_active_cues(b, 700), 0);
    EXPECT_EQ(cuemgr_active_count(), 0);
    ASSERT_EQ(cuemgr_active_cues(a, 700), 0);
    // Destroying the track leaves the entries; clearing empties them.
    ASSERT_EQ(cuemgr_destroy(a), 0);
    EXPECT_EQ(active_list(), (std::vector<int32_t>{0, 1}));
    cuemgr_clear();
    EXPECT_EQ(cuemgr_active_count(), 0);
}

// The first round checks the track as make_track finalised it, the second after one more
// cuemgr_finalize. The cues are added out of start order, so a finalisation that lost the original
// indices would show: at 3500 the list is {1, 0}, the cue from 0 before the one from 3000.
TEST_F(Lookup, RepeatedFinalisationKeepsTheAnswers) {
    const int32_t id = make_track({{3000, 4000, {"late"}}, {0, 5000, {"x"}}, {1000, 2000, {"mid"}}});
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(cuemgr_cue_at(id, 1500), 2);
        EXPECT_EQ(cuemgr_cue_at(id, 3500), 0);
        EXPECT_EQ(cuemgr_cue_at(id, 4500), 1);
        ASSERT_EQ(cuemgr_active_cues(id, 3500), 0);
        EXPECT_EQ(active_list(), (std::vector<int32_t>{1, 0}));
        ASSERT_EQ(cuemgr_finalize(id), 0);
    }
}

// A detector that names every text English.
const char *english(void *, const char *) { return "en"; }

TEST_F(Lookup, LookupsReadTheScoreDetectionRecomputes) {
    // The styled line scores 32 before detection and " x" (2) once cleaned, below "hello" (5).
    const int32_t id = make_track({{0, 3000, {"{\\an8 long override block here}x"}}, {1000, 2000, {"hello"}}});
    ASSERT_EQ(cuemgr_cue_char_score(id, 0), 32);
    EXPECT_EQ(cuemgr_cue_at(id, 1500), 0);
    EXPECT_EQ(cuemgr_cue_at_linear(id, 1500), 0);
    cuemgr_set_detector(english, nullptr);
    ASSERT_EQ(cuemgr_detect_languages(id), 0) << cuemgr_last_error();
    ASSERT_EQ(cuemgr_cue_char_score(id, 0), 2);
    EXPECT_STREQ(cuemgr_cue_line(id, 0, 0), " x");
    EXPECT_EQ(cuemgr_cue_at(id, 1500), 1);
    EXPECT_EQ(cuemgr_cue_at_linear(id, 1500), 1);
    // At 500 only the rescored cue contains the time, so it is still found; its lower score
    // matters only against a rival.
    EXPECT_EQ(cuemgr_cue_at(id, 500), 0);
    // Both cues remain in the same order, since the list goes by start and not by the score that
    // has just changed.
    ASSERT_EQ(cuemgr_active_cues(id, 1500), 0);
    EXPECT_EQ(active_list(), (std::vector<int32_t>{0, 1}));
}

TEST_F(Lookup, CueFieldsOnOpenAndFinalisedTracks) {
    const int32_t id = make_track({{-40, 90, {"first", "  ", "third"}}, {7, 3, {}}}, false);
    // The loop variable only selects the expected score. The state itself changes through the
    // cuemgr_finalize call at the end of the first pass, so that call has to stay last.
    for (bool finalized : {false, true}) {
        SCOPED_TRACE(finalized);
        EXPECT_EQ(cuemgr_cue_start_ms(id, 0), -40);
        EXPECT_EQ(cuemgr_cue_end_ms(id, 0), 90);
        EXPECT_EQ(cuemgr_cue_start_ms(id, 1), 7);
        EXPECT_EQ(cuemgr_cue_end_ms(id, 1), 3);
        EXPECT_EQ(cuemgr_cue_line_count(id, 0), 3);
        EXPECT_EQ(cuemgr_cue_line_count(id, 1), 0);
        EXPECT_STREQ(cuemgr_cue_line(id, 0, 0), "first");
        EXPECT_STREQ(cuemgr_cue_line(id, 0, 1), "  ");
        EXPECT_STREQ(cuemgr_cue_line(id, 0, 2), "third");
        EXPECT_EQ(cuemgr_cue_line(id, 0, 3), nullptr);
        EXPECT_EQ(cuemgr_cue_line(id, 0, -1), nullptr);
        EXPECT_EQ(cuemgr_cue_line(id, 1, 0), nullptr);
        // "first" and "third" give 5 each and the blank line nothing, hence 10. Before
        // finalisation the score reads -1, the same value as for a cue without lines.
        EXPECT_EQ(cuemgr_cue_char_score(id, 0), finalized ? 10 : -1);
        EXPECT_EQ(cuemgr_cue_char_score(id, 1), -1);
        ASSERT_EQ(cuemgr_finalize(id), 0);
    }
}

TEST_F(Lookup, CueFieldsGiveNeutralValuesForBadIdsAndCues) {
    const int32_t id = make_track({{5, 10, {"a"}}});
    struct Bad { int32_t id, cue; };
    // Covers a cue index just outside either end and at the int32 extremes on a valid track, then
    // cue 0 on ids that have no track.
    for (Bad b : {Bad{id, -1}, Bad{id, 1}, Bad{id, kMax}, Bad{id, kMin}, Bad{-1, 0}, Bad{64, 0},
                  Bad{id + 1, 0}}) {
        SCOPED_TRACE(std::to_string(b.id) + "/" + std::to_string(b.cue));
        EXPECT_EQ(cuemgr_cue_start_ms(b.id, b.cue), 0);
        EXPECT_EQ(cuemgr_cue_end_ms(b.id, b.cue), 0);
        EXPECT_EQ(cuemgr_cue_line_count(b.id, b.cue), 0);
        EXPECT_EQ(cuemgr_cue_line(b.id, b.cue, 0), nullptr);
        EXPECT_EQ(cuemgr_cue_char_score(b.id, b.cue), -1);
        EXPECT_EQ(cuemgr_cue_consumed(b.id, b.cue), 0);
        // The setter reports a bad id and a bad cue with the same code, 5, while the getters fall
        // back to neutral values.
        EXPECT_EQ(cuemgr_cue_set_consumed(b.id, b.cue, 1), 5);
    }
    // The rejected writes above must not have marked the one real cue.
    EXPECT_EQ(cuemgr_cue_consumed(id, 0), 0);
}

TEST_F(Lookup, ConsumedMarks) {
    const int32_t id = make_track({{0, 1000, {"a"}}, {0, 1000, {"bb"}}}, false);
    EXPECT_EQ(cuemgr_cue_consumed(id, 0), 0);
    // A mark is kept as a flag: 7 here and -1 below both read back as 1, and only 0 clears it.
    EXPECT_EQ(cuemgr_cue_set_consumed(id, 0, 7), 0);
    EXPECT_EQ(cuemgr_cue_consumed(id, 0), 1);
    EXPECT_EQ(cuemgr_cue_set_consumed(id, 1, -1), 0);
    EXPECT_EQ(cuemgr_cue_consumed(id, 1), 1);
    EXPECT_EQ(cuemgr_cue_set_consumed(id, 1, 0), 0);
    EXPECT_EQ(cuemgr_cue_consumed(id, 1), 0);
    // Finalisation keeps the marks and the lookups ignore them.
    ASSERT_EQ(cuemgr_finalize(id), 0);
    EXPECT_EQ(cuemgr_cue_consumed(id, 0), 1);
    EXPECT_EQ(cuemgr_cue_consumed(id, 1), 0);
    ASSERT_EQ(cuemgr_cue_set_consumed(id, 1, 1), 0);
    // Both cues are marked by now, yet cue 1 still wins with score 2 against 1.
    EXPECT_EQ(cuemgr_cue_at(id, 10), 1);
    ASSERT_EQ(cuemgr_active_cues(id, 10), 0);
    EXPECT_EQ(cuemgr_active_count(), 2);
    // A new track in the same slot starts unmarked.
    ASSERT_EQ(cuemgr_destroy(id), 0);
    const int32_t again = make_track({{0, 1000, {"a"}}});
    // The check below means something only if the new track took over the freed slot, so that is
    // asserted first.
    ASSERT_EQ(again, id);
    EXPECT_EQ(cuemgr_cue_consumed(again, 0), 0);
}

TEST_F(Lookup, DelayIsStoredAndNotAppliedByLookups) {
    const int32_t id = cuemgr_create("movie.mkv", 0, 250, 0, 0, nullptr);
    ASSERT_GE(id, 0);
    EXPECT_EQ(cuemgr_delay_ms(id), 250);
    ASSERT_EQ(cuemgr_add_cue(id, 1000, 2000), 0);
    ASSERT_EQ(cuemgr_finalize(id), 0);
    // The cue runs from 1000 to 2000, so 1000 must hit and 999 must miss under every delay. 5000
    // comes last because the final check expects it to have survived the calls with bad ids.
    for (int32_t d : {-7, 0, kMin, kMax, 5000}) {
        SCOPED_TRACE(d);
        EXPECT_EQ(cuemgr_set_delay_ms(id, d), 0);
        EXPECT_EQ(cuemgr_delay_ms(id), d);
        EXPECT_EQ(cuemgr_cue_at(id, 1000), 0);
        EXPECT_EQ(cuemgr_cue_at(id, 999), -1);
    }
    for (int32_t bad : {-1, 64, id + 1}) {
        EXPECT_EQ(cuemgr_set_delay_ms(bad, 10), 1);
        EXPECT_EQ(cuemgr_delay_ms(bad), 0);
    }
    EXPECT_EQ(cuemgr_delay_ms(id), 5000);
}

TEST_F(Lookup, EffectiveTimeWrapsIn32Bits) {
    const int32_t id = make_track({});
    // The expected sums are written out rather than computed. Five times INT32_MAX is 10737418235;
    // taking off 2 * 2^32 leaves 2147483643.
    struct Case { int32_t delay, ms1, ms2, ms3, ms4, want; };
    const Case cases[] = {
        {0, 1, 2, 3, 4, 10},
        {-100, 5000, 0, 0, 0, 4900},
        {0, kMax, 1, 0, 0, kMin},
        {0, kMin, -1, 0, 0, kMax},
        {1, kMax, 0, 0, 0, kMin},
        {-1, kMin, 0, 0, 0, kMax},
        {kMax, kMax, kMax, kMax, kMax, 2147483643},
        {kMin, kMin, kMin, kMin, kMin, kMin},
        {kMin, kMax, kMin, kMax, 1, -1},
        {kMax, kMin, 0, 0, 1, 0},
        {kMax, kMax, kMin, 0, 2, kMin},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.delay) + " " + std::to_string(c.ms1) + " " + std::to_string(c.ms2));
        ASSERT_EQ(cuemgr_set_delay_ms(id, c.delay), 0);
        EXPECT_EQ(cuemgr_effective_ms(id, c.ms1, c.ms2, c.ms3, c.ms4), c.want);
        // Ties the helper to the literal result, so that it can be relied on below, where the
        // delay drops out and the table holds no value.
        EXPECT_EQ(c.want, wrapped_sum({c.delay, c.ms1, c.ms2, c.ms3, c.ms4}));
        // Without a valid id the delay counts as 0.
        EXPECT_EQ(cuemgr_effective_ms(-1, c.ms1, c.ms2, c.ms3, c.ms4),
                  wrapped_sum({c.ms1, c.ms2, c.ms3, c.ms4}));
        EXPECT_EQ(cuemgr_effective_ms(64, c.ms1, c.ms2, c.ms3, c.ms4),
                  wrapped_sum({c.ms1, c.ms2, c.ms3, c.ms4}));
    }
    // Id 63 holds no track here, so no delay is added and INT32_MAX + 1 wraps to INT32_MIN.
    EXPECT_EQ(cuemgr_effective_ms(63, kMax, 1, 0, 0), kMin);
}

// Every function here, on good and bad arguments, leaves the message buffer as it was: both a
// message and the empty buffer.
TEST_F(Lookup, NoFunctionWritesTheMessageBuffer) {
    const int32_t id = make_track({{0, 1000, {"a"}}, {-5, 5, {"b"}}});
    const int32_t open = make_track({{0, 1000, {"a"}}}, false, "open.mkv");
    auto everything = [&] {
        for (int32_t i : {id, open, -1, 64, 40}) {
            cuemgr_cue_at(i, 500);
            cuemgr_cue_at_linear(i, 0);
            cuemgr_active_cues(i, 500);
            cuemgr_active_count();
            cuemgr_active_index(0);
            cuemgr_active_index(-1);
            for (int32_t c : {0, 1, 5, -1}) {
                cuemgr_cue_start_ms(i, c);
                cuemgr_cue_end_ms(i, c);
                cuemgr_cue_line_count(i, c);
                cuemgr_cue_line(i, c, 0);
                cuemgr_cue_line(i, c, 3);
                cuemgr_cue_char_score(i, c);
                cuemgr_cue_set_consumed(i, c, 1);
                cuemgr_cue_consumed(i, c);
            }
            cuemgr_set_delay_ms(i, 3);
            cuemgr_delay_ms(i);
            cuemgr_effective_ms(i, kMax, 1, 2, 3);
        }
    };
    // The empty pass shows that no call writes a message. It has to come before the failing
    // destroy, because a call that itself wrote "no such id" would go unnoticed in the second
    // pass.
    ASSERT_STREQ(cuemgr_last_error(), "");
    everything();
    EXPECT_STREQ(cuemgr_last_error(), "");
    ASSERT_EQ(cuemgr_destroy(-1), 1);
    ASSERT_STREQ(cuemgr_last_error(), "no such id");
    // With a message in place, this pass catches a call that clears the buffer, which the first
    // pass could not show.
    everything();
    EXPECT_STREQ(cuemgr_last_error(), "no such id");
}

}  // namespace
