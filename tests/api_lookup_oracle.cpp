// Randomised check of the playback lookups against a brute-force oracle: a plain loop over all
// cues of a model of the track kept by the test.
//
// For many random tracks (rich in overlaps, equal starts, zero and negative durations, negative
// starts and extreme values, added in random order) and for times at and around every start and
// end, on finalised tracks:
//   cuemgr_cue_at        == the highest-ranking containing cue among cues with a start >= 0
//   cuemgr_cue_at_linear == the highest-ranking containing cue among all cues
//   cuemgr_active_cues   == the containing cues with a start >= 0, by start then insertion
//                           order, cut at 256
//   cuemgr_active_cues_into == the same list, cut at the room given, the library's own list
//                           left as it was
//   cuemgr_next_change_ms == the smallest start or end after the time among cues with a start
//                           >= 0 and a positive duration, or CUEMGR_NEVER_MS
// and before finalisation cue_at is -1, active_cues is 1 with an empty list and cue_at_linear
// is the lowest-index containing cue. Several tracks are alive at once and queried in turn, slots
// are reused, half the batches run language detection, which rescores the cues with styled lines,
// and every track is finalised a second time; each of these is checked again.
//
// The run is seeded and reproducible. The base seed is fixed; CUEMGR_ORACLE_SEED=<n> in the
// environment replaces it, CUEMGR_ORACLE_ROUNDS=<n> changes the number of batches. A mismatch
// reports the base seed, the batch and every detail needed to rerun it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cuemgr_test.h"

#include "splitmix.h"

namespace {

constexpr uint64_t kDefaultSeed = 0x5eed2026c0e5ull;
constexpr int kDefaultRounds = 100;

int32_t wrap_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

const std::vector<int32_t> kExtremes = {INT32_MIN, INT32_MIN + 1, INT32_MIN + 2, -1000, -2, -1,
                                        0,         1,             2,             1000,  INT32_MAX - 2,
                                        INT32_MAX - 1, INT32_MAX};

// Lines and the score the library must give them: blank lines add nothing, a cue without a
// non-blank line scores -1. The few distinct lengths make equal scores common.
const std::vector<std::string> kBlankLines = {"", " ", "\t \r\n"};
const std::vector<std::string> kTextLines = {"a", "bb", "ccc", " d", "\x0b"};

// Styled lines, which language detection replaces by their cleaned parts (override blocks
// become one space, hard breaks split the line), and those parts. Cleaning lowers the score,
// sometimes to nothing.
struct Styled {
    std::string text;
    std::vector<std::string> parts;
};
const std::vector<Styled> kStyledLines = {
    {"{\\i1}abc", {" abc"}},
    {"x\\Ny", {"x", "y"}},
    {"{\\b1}{\\b0}", {"  "}},
    {"{\\an8}Top line\\Nsecond", {" Top line", "second"}},
    {"\\N", {"", ""}},
};

bool blank(const std::string &line) { return line.find_first_not_of(" \t\r\n") == std::string::npos; }

int32_t score_of(const std::vector<std::string> &lines) {
    bool any = false;
    int32_t sum = 0;
    for (const std::string &line : lines) {
        if (blank(line)) continue;
        any = true;
        sum += static_cast<int32_t>(line.size());
    }
    return any ? sum : -1;
}

struct ModelCue {
    int32_t start;
    int32_t end;
    std::vector<std::string> lines;
    int32_t score;
};

struct Model {
    std::vector<ModelCue> cues;
    int32_t id = -1;
    std::vector<int32_t> times;
    std::vector<int32_t> by_start;
};

bool contains(const ModelCue &c, int32_t t) { return c.start <= t && t < c.end; }

// The oracle for one time: every cue is looked at. `all` is the highest-ranking containing cue,
// `nonneg` the same among cues that start at 0 or later. With `scored` false every score counts
// as -1 (the state before finalisation), so the lowest containing index wins.
struct Best {
    int32_t all = -1;
    int32_t nonneg = -1;
};

Best oracle_cue(const Model &m, int32_t t, bool scored) {
    Best b;
    auto better = [&](int32_t i, int32_t best) {
        // Indices rise, so on an equal score the earlier cue (lower seq) is kept.
        return best < 0 || (scored && m.cues[static_cast<size_t>(i)].score > m.cues[static_cast<size_t>(best)].score);
    };
    for (size_t k = 0; k < m.cues.size(); ++k) {
        const ModelCue &c = m.cues[k];
        if (!contains(c, t)) continue;
        const int32_t i = static_cast<int32_t>(k);
        if (better(i, b.all)) b.all = i;
        if (c.start >= 0 && better(i, b.nonneg)) b.nonneg = i;
    }
    return b;
}

// The cue indices by start, equal starts by index: computed once per track.
std::vector<int32_t> start_order(const Model &m) {
    std::vector<int32_t> out(m.cues.size());
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<int32_t>(i);
    std::sort(out.begin(), out.end(), [&](int32_t a, int32_t b) {
        const int32_t sa = m.cues[static_cast<size_t>(a)].start, sb = m.cues[static_cast<size_t>(b)].start;
        return sa != sb ? sa < sb : a < b;
    });
    return out;
}

// Every cue in start order, kept when it contains t and starts at 0 or later; the first 256.
std::vector<int32_t> oracle_active(const Model &m, int32_t t) {
    std::vector<int32_t> out;
    for (int32_t i : m.by_start) {
        const ModelCue &c = m.cues[static_cast<size_t>(i)];
        if (contains(c, t) && c.start >= 0 && out.size() < 256) out.push_back(i);
    }
    return out;
}

// The smallest start or end after t of a cue the lookups can report, or CUEMGR_NEVER_MS.
int64_t oracle_next_change(const Model &m, int32_t t) {
    int64_t next = CUEMGR_NEVER_MS;
    for (const ModelCue &c : m.cues) {
        if (c.start < 0 || c.end <= c.start) continue;
        if (c.start > t) next = std::min<int64_t>(next, c.start);
        if (c.end > t) next = std::min<int64_t>(next, c.end);
    }
    return next;
}

// ---------------------------------------------------------------- track generation

int32_t random_start(Rng &r, int style) {
    switch (style) {
    case 0: return r.range(0, 60);                       // clustered: equal starts, overlaps
    case 1: return r.range(-100, 100);                   // around zero
    case 2: return r.pick(kExtremes);                    // extremes
    case 3: return r.range(INT32_MIN, INT32_MAX);        // anywhere
    default: return r.range(0, 2000000);                 // spread out
    }
}

int32_t random_end(Rng &r, int32_t start) {
    switch (r.next() % 8) {
    case 0: return start;                                         // zero duration
    case 1: return wrap_add(start, -r.range(1, 50));              // negative duration
    case 2: return r.pick(kExtremes);                             // extreme end
    case 3: return wrap_add(start, r.range(1, INT32_MAX));        // long, may wrap
    case 4: return wrap_add(start, r.range(1000, 7000));          // dialogue length
    default: return wrap_add(start, r.range(1, 80));              // short
    }
}

void random_lines(Rng &r, ModelCue &c) {
    const int n = static_cast<int>(r.next() % 4);  // 0..3 lines
    for (int i = 0; i < n; ++i) c.lines.push_back(r.chance(35) ? r.pick(kBlankLines) : r.pick(kTextLines));
}

// The lines of a cue once detection has run: the parts of each styled line in its place, when
// the cue has a styled line at all.
std::vector<std::string> detected_lines(const std::vector<std::string> &lines) {
    std::vector<std::string> out;
    for (const std::string &line : lines) {
        const auto styled = std::find_if(kStyledLines.begin(), kStyledLines.end(),
                                         [&](const Styled &st) { return st.text == line; });
        if (styled == kStyledLines.end()) out.push_back(line);
        else out.insert(out.end(), styled->parts.begin(), styled->parts.end());
    }
    return out;
}

// Typical dialogue: increasing starts with gaps, a few overlaps, durations of 1 to 7 s.
void dialogue(Rng &r, Model &m, int n, int32_t origin) {
    int32_t t = origin;
    for (int i = 0; i < n; ++i) {
        t = wrap_add(t, r.range(0, 4000));
        ModelCue c{t, 0, {}, -1};
        c.end = r.chance(10) ? wrap_add(t, r.range(8000, 20000)) : wrap_add(t, r.range(1000, 7000));
        if (r.chance(3)) c.end = c.start;
        random_lines(r, c);
        m.cues.push_back(c);
    }
}

Model random_model(Rng &r) {
    Model m;
    const int kind = static_cast<int>(r.next() % 7);
    switch (kind) {
    case 0: case 1: {  // each cue of its own style
        const int n = r.range(0, kind == 0 ? 12 : 90);
        for (int i = 0; i < n; ++i) {
            ModelCue c{random_start(r, static_cast<int>(r.next() % 5)), 0, {}, -1};
            c.end = random_end(r, c.start);
            random_lines(r, c);
            m.cues.push_back(c);
        }
        break;
    }
    case 2: {  // one style for the whole track
        const int style = static_cast<int>(r.next() % 5);
        const int n = r.range(1, 70);
        for (int i = 0; i < n; ++i) {
            ModelCue c{random_start(r, style), 0, {}, -1};
            c.end = random_end(r, c.start);
            random_lines(r, c);
            m.cues.push_back(c);
        }
        break;
    }
    case 3: {  // more than 256 cues containing one stretch of time
        const int n = r.range(250, 330);
        for (int i = 0; i < n; ++i) {
            ModelCue c{r.range(r.chance(5) ? -50 : 0, 1000), r.range(1000, 3000), {}, -1};
            random_lines(r, c);
            m.cues.push_back(c);
        }
        break;
    }
    case 4: {  // dialogue, with a cue spanning the whole file and a few odd cues
        dialogue(r, m, r.range(5, 150), r.range(-3000, 3000));
        if (r.chance(70)) m.cues.push_back({0, r.chance(50) ? INT32_MAX : 700000, {"whole file"}, -1});
        for (int i = r.range(0, 4); i > 0; --i) {
            ModelCue c{random_start(r, static_cast<int>(r.next() % 5)), 0, {}, -1};
            c.end = random_end(r, c.start);
            random_lines(r, c);
            m.cues.push_back(c);
        }
        break;
    }
    case 5: {  // dialogue near the top of the range, where starts plus durations wrap
        dialogue(r, m, r.range(5, 60), INT32_MAX - r.range(0, 200000));
        break;
    }
    default: {  // a larger track: dialogue plus karaoke-like dense stretches
        dialogue(r, m, r.range(300, 700), r.range(0, 1000));
        for (int i = r.range(20, 80); i > 0; --i) {
            const int32_t s = r.range(50000, 52000);
            ModelCue c{s, wrap_add(s, r.range(-10, 3000)), {}, -1};
            random_lines(r, c);
            m.cues.push_back(c);
        }
        break;
    }
    }
    // Half the tracks carry styled lines, for detection to rescore.
    if (r.chance(50)) {
        for (ModelCue &c : m.cues) {
            if (!r.chance(30)) continue;
            const std::string &line = r.pick(kStyledLines).text;
            if (c.lines.empty() || r.chance(50)) c.lines.push_back(line);
            else c.lines[r.next() % c.lines.size()] = line;
        }
    }
    for (ModelCue &c : m.cues) c.score = score_of(c.lines);
    // Add the cues in random order, so insertion order and start order differ.
    if (r.chance(80)) {
        for (size_t i = m.cues.size(); i > 1; --i) std::swap(m.cues[i - 1], m.cues[r.next() % i]);
    }
    return m;
}

// Times at and around every start and end, the extremes, and a few random ones, in one of three
// orders. Large tracks get a random sample of cues, to keep the run short.
void choose_times(Rng &r, Model &m) {
    auto around = [&](int32_t v) {
        for (int32_t d : {-1, 0, 1}) m.times.push_back(wrap_add(v, d));
    };
    const size_t n = m.cues.size();
    if (n <= 150) {
        for (const ModelCue &c : m.cues) { around(c.start); around(c.end); }
    } else {
        for (int i = 0; i < 70; ++i) {
            const ModelCue &c = m.cues[r.next() % n];
            around(c.start);
            around(c.end);
        }
    }
    for (int32_t v : kExtremes) m.times.push_back(v);
    for (int i = 0; i < 10; ++i) m.times.push_back(r.range(INT32_MIN, INT32_MAX));
    for (int i = 0; i < 10; ++i) m.times.push_back(r.range(-100, 3000));
    // Asked rising, falling, jumping about, or as playback does: frames 16-17 ms apart from
    // each time on, with a seek now and then to another time, back or ahead.
    switch (r.next() % 4) {
    case 0: std::sort(m.times.begin(), m.times.end()); break;
    case 1: std::sort(m.times.rbegin(), m.times.rend()); break;
    case 2: {
        std::vector<int32_t> sorted = m.times;
        std::sort(sorted.begin(), sorted.end());
        m.times.clear();
        size_t i = 0;
        while (i < sorted.size()) {
            int32_t t = sorted[i];
            for (int frame = r.range(1, 4); frame > 0; --frame) {
                m.times.push_back(t);
                t = wrap_add(t, r.chance(50) ? 16 : 17);
            }
            i = r.chance(5) ? static_cast<size_t>(r.next() % sorted.size()) : i + 1;
            if (m.times.size() > 8 * sorted.size()) break;
        }
        break;
    }
    default: break;
    }
}

int32_t build(const Model &m) {
    const int32_t id = cuemgr_create("oracle.mkv", 0, 0, 0, 0, nullptr);
    EXPECT_GE(id, 0);
    for (size_t i = 0; i < m.cues.size(); ++i) {
        const ModelCue &c = m.cues[i];
        EXPECT_EQ(cuemgr_add_cue(id, c.start, c.end), static_cast<int32_t>(i));
        for (const std::string &line : c.lines) EXPECT_EQ(cuemgr_add_cue_line(id, static_cast<int32_t>(i), line.c_str()), 0);
    }
    return id;
}

std::string describe(const Model &m, int32_t t) {
    std::string s = "t=" + std::to_string(t) + " cues(start,end,score):";
    for (size_t i = 0; i < m.cues.size() && i < 40; ++i) {
        const ModelCue &c = m.cues[i];
        s += " #" + std::to_string(i) + "(" + std::to_string(c.start) + "," + std::to_string(c.end) +
             "," + std::to_string(c.score) + ")";
    }
    if (m.cues.size() > 40) s += " ... (" + std::to_string(m.cues.size()) + " cues)";
    return s;
}

// Checks one time on a finalised track; returns an empty text or the first mismatch.
std::string check_finalised(const Model &m, int32_t t) {
    const Best want_best = oracle_cue(m, t, true);
    const int32_t got_at = cuemgr_cue_at(m.id, t);
    const int32_t want_at = want_best.nonneg;
    if (got_at != want_at)
        return "cue_at got " + std::to_string(got_at) + " want " + std::to_string(want_at);
    const int32_t got_lin = cuemgr_cue_at_linear(m.id, t);
    const int32_t want_lin = want_best.all;
    if (got_lin != want_lin)
        return "cue_at_linear got " + std::to_string(got_lin) + " want " + std::to_string(want_lin);
    if (cuemgr_active_cues(m.id, t) != 0) return "active_cues did not return 0";
    const std::vector<int32_t> want = oracle_active(m, t);
    std::vector<int32_t> got;
    for (int32_t i = 0; i < cuemgr_active_count(); ++i) got.push_back(cuemgr_active_index(i));
    if (got != want) {
        std::string s = "active list differs: got";
        for (int32_t v : got) s += " " + std::to_string(v);
        s += " / want";
        for (int32_t v : want) s += " " + std::to_string(v);
        return s;
    }
    if (cuemgr_active_index(-1) != -1 || cuemgr_active_index(cuemgr_active_count()) != -1)
        return "active_index out of range is not -1";
    // The same list copied out, into room for all of it and into a short array, without
    // touching the library's own list.
    for (int32_t room : {300, static_cast<int32_t>(t & 3)}) {
        std::vector<int32_t> copied(static_cast<size_t>(room) + 1, -7);
        int32_t count = room;
        if (cuemgr_active_cues_into(m.id, t, copied.data(), &count) != 0)
            return "active_cues_into did not return 0";
        const size_t expect = std::min(want.size(), static_cast<size_t>(room));
        if (count != static_cast<int32_t>(expect) ||
            !std::equal(want.begin(), want.begin() + static_cast<ptrdiff_t>(expect), copied.begin()) ||
            copied[expect] != -7)
            return "active_cues_into room " + std::to_string(room) + " gave " + std::to_string(count) +
                   " entries, not the first of the list";
    }
    if (cuemgr_active_count() != static_cast<int32_t>(want.size()) ||
        (!want.empty() && cuemgr_active_index(0) != want[0]))
        return "active_cues_into changed the active list";
    const int64_t next = cuemgr_next_change_ms(m.id, t);
    const int64_t want_next = oracle_next_change(m, t);
    if (next != want_next)
        return "next_change got " + std::to_string(next) + " want " + std::to_string(want_next);
    return {};
}

std::string check_open(const Model &m, int32_t t) {
    if (cuemgr_cue_at(m.id, t) != -1) return "cue_at on an open track is not -1";
    const int32_t got = cuemgr_cue_at_linear(m.id, t);
    const int32_t want = oracle_cue(m, t, false).all;
    if (got != want)
        return "open track: cue_at_linear got " + std::to_string(got) + " want " + std::to_string(want);
    if (cuemgr_active_cues(m.id, t) != 1 || cuemgr_active_count() != 0)
        return "open track: active_cues is not 1 with an empty list";
    int32_t out[4] = {-7, -7, -7, -7}, count = 4;
    if (cuemgr_active_cues_into(m.id, t, out, &count) != 1 || count != 0 || out[0] != -7)
        return "open track: active_cues_into is not 1 with nothing copied";
    if (cuemgr_next_change_ms(m.id, t) != -1) return "open track: next_change is not -1";
    return {};
}

uint64_t env_u64(const char *name, uint64_t fallback) {
    const char *v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::strtoull(v, nullptr, 0) : fallback;
}

// A detector that names every text English.
const char *english(void *, const char *) { return "en"; }

class LookupOracle : public CuemgrTest {};

TEST_F(LookupOracle, LookupsMatchBruteForceOnRandomTracks) {
    const uint64_t seed = env_u64("CUEMGR_ORACLE_SEED", kDefaultSeed);
    const int rounds = static_cast<int>(env_u64("CUEMGR_ORACLE_ROUNDS", kDefaultRounds));
    Rng r{seed};
    int failures = 0;
    size_t checked = 0;
    cuemgr_set_detector(english, nullptr);
    for (int round = 0; round < rounds && failures < 5; ++round) {
        // A batch of one to four tracks alive at once, queried in turn.
        std::vector<Model> batch(static_cast<size_t>(r.range(1, 4)));
        for (Model &m : batch) {
            m = random_model(r);
            choose_times(r, m);
            m.by_start = start_order(m);
            m.id = build(m);
        }
        auto report = [&](const Model &m, int32_t t, const std::string &what, const char *phase) {
            ++failures;
            ADD_FAILURE() << "seed=" << seed << " (CUEMGR_ORACLE_SEED=" << seed << ") round=" << round
                          << " track id=" << m.id << " " << phase << ": " << what << "\n"
                          << describe(m, t);
        };
        // The model's scores are the library's, so a mismatch found later is one of the lookups.
        auto check_scores = [&](const Model &m) {
            for (size_t i = 0; i < m.cues.size(); ++i)
                ASSERT_EQ(cuemgr_cue_char_score(m.id, static_cast<int32_t>(i)), m.cues[i].score)
                    << "seed=" << seed << " round=" << round << " cue " << i;
        };
        // Before finalisation: a sample of the times.
        for (const Model &m : batch) {
            for (size_t i = 0; i < m.times.size(); i += 7) {
                const std::string e = check_open(m, m.times[i]);
                if (!e.empty()) { report(m, m.times[i], e, "open"); break; }
            }
        }
        // Phases: finalised (every time); after detection has rescored styled cues (every third
        // time, when the batch is detected); finalised again (every fifth time).
        const bool detect = r.chance(50);
        for (int phase = 0; phase < 3; ++phase) {
            if (phase == 1 && !detect) continue;
            for (Model &m : batch) {
                if (phase == 1) {
                    const int32_t rc = cuemgr_detect_languages(m.id);
                    ASSERT_TRUE(rc == 0 || rc == 2) << rc << " " << cuemgr_last_error();
                    for (ModelCue &c : m.cues) {
                        c.lines = detected_lines(c.lines);
                        c.score = score_of(c.lines);
                    }
                } else {
                    ASSERT_EQ(cuemgr_finalize(m.id), 0) << cuemgr_last_error();
                }
                check_scores(m);
                if (HasFatalFailure()) return;
            }
            // The lookups leave the message buffer alone: set a message and see it survive.
            cuemgr_destroy(-1);
            const std::string message = cuemgr_last_error();
            ASSERT_EQ(message, "no such id");
            const char *name = phase == 0 ? "finalised" : phase == 1 ? "detected" : "finalised again";
            const size_t step = phase == 0 ? 1 : phase == 1 ? 3 : 5;
            std::vector<bool> failed(batch.size(), false);
            size_t longest = 0;
            for (const Model &m : batch) longest = std::max(longest, m.times.size());
            for (size_t i = 0; i < longest; i += step) {
                for (size_t k = 0; k < batch.size(); ++k) {
                    const Model &m = batch[k];
                    if (failed[k] || i >= m.times.size()) continue;
                    const std::string e = check_finalised(m, m.times[i]);
                    ++checked;
                    if (!e.empty()) {
                        failed[k] = true;
                        report(m, m.times[i], e, name);
                    }
                }
            }
            EXPECT_EQ(cuemgr_last_error(), message) << "seed=" << seed << " round=" << round;
        }
        // Free the slots in a random order, so the next batch reuses them in another order.
        for (size_t i = batch.size(); i > 1; --i) std::swap(batch[i - 1], batch[r.next() % i]);
        for (const Model &m : batch) ASSERT_EQ(cuemgr_destroy(m.id), 0);
    }
    EXPECT_GT(checked, 0u) << "seed=" << seed;
    RecordProperty("seed", std::to_string(seed));
}

}  // namespace
