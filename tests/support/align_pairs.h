// Generated track pairs for the alignment tests and benchmarks: a film's dialogue track, and a
// second track made from it as another source would have it (shifted, at another rate, cut at
// an ad break, with cues dropped, split and jittered), with the truth kept for every cue.
#pragma once
#include <cuemgr/cuemgr.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "splitmix.h"

namespace pairs {

using Cues = std::vector<std::pair<int32_t, int32_t>>;

// Dialogue: cues of 1-6 s with gaps of 0.1-4 s, now and then two overlapping, from `first_ms`.
inline Cues film(uint64_t seed, int32_t count, int32_t first_ms = 20000) {
    Rng rng{seed};
    Cues cues;
    int64_t t = first_ms;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t duration = rng.range(1000, 6000);
        const int64_t start = rng.chance(5) && !cues.empty() ? cues.back().second - rng.range(100, 800) : t;
        cues.push_back({static_cast<int32_t>(start), static_cast<int32_t>(start + duration)});
        t = start + duration + rng.range(100, 4000);
    }
    return cues;
}

// How the second track differs from the film.
struct Change {
    int64_t num = 1, den = 1;  // rate: a film time t lands at t * num / den
    int32_t delay_ms = 0;
    int32_t break_at_ms = -1;  // film time from which everything comes break_ms later
    int32_t break_ms = 0;
    int jitter_ms = 0;         // starts and ends moved by up to this much either way
    int drop_percent = 0;      // cues left out
    int split_percent = 0;     // cues split in two halves
};

// The second track's cues, and for each of them its start's time on the film's clock.
struct Derived {
    Cues cues;
    std::vector<int32_t> true_start;
};

// The time on the second track's clock of film time t, without jitter.
inline int64_t moved(const Change &c, int64_t t) {
    const int64_t scaled = (2 * t * c.num + c.den) / (2 * c.den);
    return scaled + c.delay_ms + (c.break_at_ms >= 0 && t >= c.break_at_ms ? c.break_ms : 0);
}

inline Derived derive(const Cues &film_cues, const Change &c, uint64_t seed) {
    Rng rng{seed};
    Derived d;
    auto jitter = [&] { return c.jitter_ms > 0 ? rng.range(-c.jitter_ms, c.jitter_ms) : 0; };
    auto add = [&](int64_t start, int64_t end) {
        const int64_t s = moved(c, start), e = moved(c, end) + jitter();
        const int64_t js = s + jitter();
        d.cues.push_back({static_cast<int32_t>(js), static_cast<int32_t>(e > js + 200 ? e : js + 200)});
        d.true_start.push_back(static_cast<int32_t>(start));
    };
    for (const auto &[start, end] : film_cues) {
        if (rng.chance(c.drop_percent)) continue;
        if (rng.chance(c.split_percent)) {
            const int32_t mid = start + (end - start) / 2;
            add(start, mid);
            add(mid + 1, end);
        } else {
            add(start, end);
        }
    }
    return d;
}

// A finalised library track of these cues, each with one or two lines of text.
inline int32_t make(const Cues &cues, const char *parent, int lines_per_cue = 1) {
    const int32_t id = cuemgr_create(parent, 0, 0, 0, 0, nullptr);
    for (size_t i = 0; i < cues.size(); ++i) {
        const int32_t cue = cuemgr_add_cue(id, cues[i].first, cues[i].second);
        for (int l = 0; l < lines_per_cue; ++l)
            cuemgr_add_cue_line(id, cue, ("line " + std::to_string(i) + "." + std::to_string(l)).c_str());
    }
    cuemgr_finalize(id);
    return id;
}

}  // namespace pairs
