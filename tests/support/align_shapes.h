// Track pairs of the shapes that fool a verdict judged on the film alone: tiny sparse cues,
// unrelated tiny cues, periodic tracks against a moved slice of themselves, a short track
// against a dense long one of another film, a track whose second half belongs to another film,
// tracks of a handful of cues, and speech found at a low recall against a track with a break
// (with and without one long cue spanning it). Each is made as the world makes it: independent
// timing and jitter where the shape has them, seeded so that a case reproduces anywhere.
#pragma once
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "align_speech.h"
#include "splitmix.h"

namespace shapes {

using Cues = std::vector<std::pair<int32_t, int32_t>>;

// `count` cues of 1-3 ms at uniform random times in [first, first + span), sorted.
inline Cues tiny(uint64_t seed, int32_t count, int64_t first, int64_t span) {
    Rng rng{seed};
    Cues out;
    for (int32_t i = 0; i < count; ++i) {
        const int64_t s = first + static_cast<int64_t>(rng.next() % static_cast<uint64_t>(span));
        out.push_back({static_cast<int32_t>(s), static_cast<int32_t>(s + rng.range(1, 3))});
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The cues moved by delay_ms, each start and end jittered by up to jitter_ms (a cue keeps at
// least 1 ms).
inline Cues moved(const Cues &cues, int32_t delay_ms, int32_t jitter_ms, uint64_t seed) {
    Rng rng{seed};
    Cues out;
    for (const auto &[s, e] : cues) {
        const int32_t js = jitter_ms > 0 ? rng.range(-jitter_ms, jitter_ms) : 0;
        const int32_t je = jitter_ms > 0 ? rng.range(-jitter_ms, jitter_ms) : 0;
        const int32_t start = s + delay_ms + js;
        out.push_back({start, std::max(start + 1, e + delay_ms + je)});
    }
    return out;
}

// `count` cues of `length` ms every `every` ms from `first` on.
inline Cues periodic(int32_t count, int32_t every, int32_t length, int32_t first) {
    Cues out;
    for (int32_t i = 0; i < count; ++i) out.push_back({first + i * every, first + i * every + length});
    return out;
}

// Dialogue of `count` cues of 1-6 s spread at random over [first, first + span): the starts
// uniform, a cue cut short where the next begins.
inline Cues spread(uint64_t seed, int32_t count, int64_t first, int64_t span) {
    Rng rng{seed};
    std::vector<int64_t> starts;
    for (int32_t i = 0; i < count; ++i) starts.push_back(first + static_cast<int64_t>(rng.next() % static_cast<uint64_t>(span)));
    std::sort(starts.begin(), starts.end());
    Cues out;
    for (size_t i = 0; i < starts.size(); ++i) {
        int64_t end = starts[i] + rng.range(1000, 6000);
        if (i + 1 < starts.size()) end = std::min(end, starts[i + 1] - 100);
        if (end <= starts[i] + 100) continue;
        out.push_back({static_cast<int32_t>(starts[i]), static_cast<int32_t>(end)});
    }
    return out;
}

// A film's speech as a reference and a track of it: the track independently timed (moved by
// `delay_ms`, with a break of `break_ms` inserted at film time `break_at_ms` when it is >= 0);
// the track's cues after `other_from_ms` replaced by another film's timed the same way.
struct Pair {
    Cues ref, trk;
    std::vector<int64_t> true_start;  // per track cue: its film time (-1 for another film's)
};

inline Pair half_other(uint64_t seed, int64_t film_ms, int32_t delay_ms, int64_t other_from_ms) {
    const std::vector<speech::Event> a = speech::film(seed * 1000 + 7, film_ms), b = speech::film(seed * 1000 + 99, film_ms);
    speech::Timing ref_timing, m;
    m.delay_ms = delay_ms;
    m.wander_ms = 150;
    const speech::Pair own = speech::same_film(a, ref_timing, m, 15, seed);
    const speech::Pair other = speech::same_film(b, ref_timing, m, 15, seed + 5);
    Pair out;
    out.ref = own.ref.cues;
    for (size_t i = 0; i < own.trk.cues.size(); ++i) {
        if (own.trk.true_start[i] >= other_from_ms) continue;
        out.trk.push_back(own.trk.cues[i]);
        out.true_start.push_back(own.trk.true_start[i]);
    }
    for (size_t i = 0; i < other.trk.cues.size(); ++i) {
        if (other.trk.true_start[i] < other_from_ms) continue;
        out.trk.push_back(other.trk.cues[i]);
        out.true_start.push_back(-1);
    }
    return out;
}

// Speech found in a film's audio at a low signal-to-noise ratio: each phrase found with the
// chance `recall_percent`, and then only a part of it (a late start, an early end, a breath
// cut out); now and then a stretch of noise taken for speech. The track: the film's cues with
// a break of `break_ms` inserted at `break_at_ms`, and, with `long_cue`, one cue of 70 s over
// the break (a "[music]" cue of subtitles for the deaf).
inline Pair quiet_speech(uint64_t seed, int64_t film_ms, int recall_percent, int32_t delay_ms, int64_t break_at_ms,
                         int32_t break_ms, bool long_cue) {
    Rng rng{seed * 31 + 3};
    const std::vector<speech::Event> events = speech::film(seed * 1000 + 11, film_ms);
    Pair out;
    for (const speech::Event &e : events) {
        if (rng.chance(4)) {  // noise before the phrase
            const int64_t at = e.start - rng.range(2000, 5000);
            if (at > 0) out.ref.push_back({static_cast<int32_t>(at), static_cast<int32_t>(at + rng.range(200, 900))});
        }
        if (!rng.chance(recall_percent)) continue;
        const int64_t lo = e.start + rng.range(0, 200), hi = std::max(lo + 150, e.end - rng.range(0, 300));
        if (hi - lo > 1200 && rng.chance(40)) {
            const int64_t mid = lo + (hi - lo) / 2;
            out.ref.push_back({static_cast<int32_t>(lo), static_cast<int32_t>(mid - 100)});
            out.ref.push_back({static_cast<int32_t>(mid + 100), static_cast<int32_t>(hi)});
        } else {
            out.ref.push_back({static_cast<int32_t>(lo), static_cast<int32_t>(hi)});
        }
    }
    speech::Timing m;
    m.delay_ms = delay_ms;
    m.break_at_ms = break_at_ms;
    m.break_ms = break_ms;
    m.wander_ms = 100;
    m.jitter_ms = 100;
    std::vector<bool> all(events.size(), true);
    const speech::Track t = speech::make_track(events, all, m, seed * 5 + 2);
    out.trk = t.cues;
    out.true_start = t.true_start;
    if (long_cue) {
        const int64_t s = speech::track_time(m, seed * 5 + 2, break_at_ms - 30000);
        out.trk.push_back({static_cast<int32_t>(s), static_cast<int32_t>(s + 70000 + break_ms)});
        out.true_start.push_back(break_at_ms - 30000);
    }
    return out;
}

}  // namespace shapes
