// Independently timed track pairs for the alignment tests and benchmarks. A film is a list of
// speech events (phrases, or words for a karaoke-like track); each track of it is made on its
// own the way two releases are: each keeps a share of the events the other lacks, groups
// events into cues its own way (merging neighbours, splitting long ones), jitters every start
// and end, and one of them runs on another clock (offset, rate, a cut or an inserted break, a
// slowly wandering offset, a share of its cues lost). The truth is kept for every cue.
#pragma once
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "splitmix.h"

namespace speech {

using Cues = std::vector<std::pair<int32_t, int32_t>>;

struct Event {
    int64_t start, end;
};

// Phrases of 0.3-2.5 s with pauses of 0.1-1.5 s, now and then a silence of 3-40 s, from 20 s
// to `duration_ms`; karaoke: words of 150-450 ms 20-120 ms apart, in lines of 4-10 words with
// 0.3-2.5 s between lines.
inline std::vector<Event> film(uint64_t seed, int64_t duration_ms, bool karaoke = false) {
    Rng rng{seed};
    std::vector<Event> out;
    int64_t t = 20000;
    while (t < duration_ms) {
        if (karaoke) {
            const int words = rng.range(4, 10);
            for (int w = 0; w < words; ++w) {
                const int64_t d = rng.range(150, 450);
                out.push_back({t, t + d});
                t += d + rng.range(20, 120);
            }
            t += rng.range(300, 2500);
        } else {
            const int64_t d = rng.range(300, 2500);
            out.push_back({t, t + d});
            t += d + (rng.chance(10) ? rng.range(3000, 40000) : rng.range(100, 1500));
        }
    }
    return out;
}

// How one track is made from the film's events.
struct Timing {
    int64_t num = 1, den = 1;    // rate: film time t is at t * num / den on the track
    int32_t delay_ms = 0;
    int64_t break_at_ms = -1;    // film time of a break: with break_ms > 0 everything from here
    int32_t break_ms = 0;        // on comes that much later; with < 0 the track lacks that
                                 // much film from here on, and what follows comes earlier
    int32_t wander_ms = 0;       // a slowly wandering local offset of up to this much
    int32_t jitter_ms = 150;     // every start and end moved by up to this much
    int32_t drop_percent = 0;    // cues lost after segmenting
    int64_t keep_to_ms = INT64_MAX;  // film time after which the track holds nothing
    bool karaoke = false;        // one word a cue, now and then two
};

struct Track {
    Cues cues;
    std::vector<int64_t> true_start;  // film time of each cue's first event
};

// The film time t on the track's clock (no jitter).
inline int64_t track_time(const Timing &m, uint64_t wander_seed, int64_t t) {
    int64_t v = (2 * t * m.num + m.den) / (2 * m.den) + m.delay_ms;
    if (m.break_at_ms >= 0 && t >= m.break_at_ms) v += m.break_ms;
    if (m.wander_ms > 0) {
        // Two slow waves of 7 and 19 minutes, phases from the seed: at most wander_ms.
        const double a = static_cast<double>(wander_seed % 628) / 100.0;
        const double b = static_cast<double>(wander_seed % 314) / 50.0;
        const double x = static_cast<double>(t);
        const double w = 0.5 * std::sin(x / 66845.0 + a) + 0.5 * std::sin(x / 181437.0 + b);
        v += static_cast<int64_t>(std::lround(w * m.wander_ms));
    }
    return v;
}

// One track of the events whose `mine` flag is set.
inline Track make_track(const std::vector<Event> &events, const std::vector<bool> &mine, const Timing &m,
                        uint64_t seed) {
    Rng rng{seed};
    Track out;
    auto jitter = [&] { return m.jitter_ms > 0 ? rng.range(-m.jitter_ms, m.jitter_ms) : 0; };
    auto add = [&](int64_t start, int64_t end) {
        if (rng.chance(m.drop_percent)) return;
        const int64_t s = track_time(m, seed, start) + jitter();
        int64_t e = track_time(m, seed, end) + jitter();
        const int64_t least = m.karaoke ? 80 : 300;
        if (e < s + least) e = s + least;
        out.cues.push_back({static_cast<int32_t>(s), static_cast<int32_t>(e)});
        out.true_start.push_back(start);
    };
    const int64_t cut_to = m.break_ms < 0 ? m.break_at_ms - m.break_ms : -1;
    size_t i = 0;
    while (i < events.size()) {
        const Event &ev = events[i];
        if (!mine[i] || ev.start > m.keep_to_ms || (ev.start >= m.break_at_ms && ev.start < cut_to)) {
            ++i;
            continue;
        }
        // Merge with the next kept events while they follow closely.
        int64_t start = ev.start, end = ev.end;
        size_t j = i + 1;
        const int merge_chance = m.karaoke ? 20 : 45;
        while (j < events.size() && mine[j] && events[j].start - end < 700 && end - start < 4000 &&
               (events[j].start < m.break_at_ms) == (start < m.break_at_ms) &&
               rng.chance(merge_chance)) {
            end = events[j].end;
            ++j;
        }
        if (m.break_at_ms > start && m.break_at_ms < end) end = m.break_at_ms - 1;  // no cue runs over a cut
        if (end - start > 2500 && rng.chance(30)) {
            const int64_t mid = start + (end - start) * rng.range(35, 65) / 100;
            add(start, mid);
            add(mid + 1, end);
        } else {
            add(start, end);
        }
        i = j;
    }
    // With the right order of starts, as a file would list them.
    return out;
}

// A same-film pair: the reference on the film's clock, the track on m's. Of the events,
// `only_percent` are in one of the two tracks only (half of them each).
struct Pair {
    Track ref, trk;
};

inline Pair same_film(const std::vector<Event> &events, const Timing &ref_timing, const Timing &m, int only_percent,
                      uint64_t seed) {
    Rng rng{seed};
    std::vector<bool> in_ref(events.size(), true), in_trk(events.size(), true);
    for (size_t i = 0; i < events.size(); ++i) {
        if (!rng.chance(only_percent)) continue;
        if (rng.chance(50)) in_ref[i] = false;
        else in_trk[i] = false;
    }
    return {make_track(events, in_ref, ref_timing, seed * 3 + 1), make_track(events, in_trk, m, seed * 5 + 2)};
}

}  // namespace speech
