// Aligning a track to two hours of speech spans, as a voice-activity detector reports them for
// a film (about 1,500 cues' worth of speech: spans a little inside each cue, some cut by a
// breath, some cues without speech, some speech without a cue), against aligning the same
// track to the reference track the speech was made from.
#include <benchmark/benchmark.h>
#include <cuemgr/cuemgr.h>

#include <algorithm>
#include <string>
#include <vector>

#include "align_pairs.h"

namespace {

constexpr int32_t kFilmCues = 1500;

struct Speech {
    int32_t ref = -1, trk = -1;
    std::vector<int32_t> starts, ends;
};

const Speech &speech() {
    static const Speech made = [] {
        Speech s;
        const pairs::Cues film = pairs::film(2024, kFilmCues);
        Rng rng{99};
        for (const auto &[start, end] : film) {
            if (rng.chance(8)) continue;
            const int32_t lo = start + rng.range(0, 250), hi = std::max(lo + 300, end - rng.range(0, 600));
            if (hi - lo > 2000 && rng.chance(30)) {
                const int32_t mid = lo + (hi - lo) / 2;
                s.starts.insert(s.starts.end(), {lo, mid + 150});
                s.ends.insert(s.ends.end(), {mid - 150, hi});
            } else {
                s.starts.push_back(lo);
                s.ends.push_back(hi);
            }
            if (rng.chance(10)) {
                s.starts.push_back(end + 100);
                s.ends.push_back(end + 100 + rng.range(200, 900));
            }
        }
        pairs::Change c;
        c.jitter_ms = 150;
        c.drop_percent = 10;
        c.split_percent = 10;
        c.delay_ms = 83456;
        s.ref = pairs::make(film, "film.mkv");
        s.trk = pairs::make(pairs::derive(film, c, 7).cues, "other.srt", 2);
        return s;
    }();
    return made;
}

void align_spans(benchmark::State &state, int32_t options) {
    const Speech &s = speech();
    const int32_t n = static_cast<int32_t>(s.starts.size());
    for (auto _ : state) {
        if (cuemgr_align_spans(s.trk, n, s.starts.data(), s.ends.data(), options, 0) != 0)
            state.SkipWithError(cuemgr_last_error());
    }
    state.counters["spans"] = n;
    state.counters["delay_ms"] = cuemgr_align_delay_ms(s.trk);
    state.counters["segments"] = cuemgr_align_segment_count(s.trk);
    state.counters["score_after"] = cuemgr_align_score_after(s.trk);
}

void align_to_track(benchmark::State &state) {
    const Speech &s = speech();
    for (auto _ : state) {
        if (cuemgr_align(s.trk, s.ref, CUEMGR_ALIGN_RATE | CUEMGR_ALIGN_SEGMENTS, 0) != 0)
            state.SkipWithError(cuemgr_last_error());
    }
    state.counters["delay_ms"] = cuemgr_align_delay_ms(s.trk);
}

[[maybe_unused]] const bool registered = [] {
    const std::string size = "/speech/" + std::to_string(kFilmCues);
    benchmark::RegisterBenchmark(("align_to_track" + size).c_str(), align_to_track)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("align_spans_offset" + size).c_str(), align_spans, 0)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("align_spans_all" + size).c_str(), align_spans, CUEMGR_ALIGN_RATE | CUEMGR_ALIGN_SEGMENTS)
        ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
