// Aligning the second track of a two-hour film (about 1,500 cues each) to the first: the
// constant offset alone, and everything (rates and segments), against the brute-force search
// that computes the overlap afresh at every millisecond offset of the default range. The
// brute-force run also checks that both searches find the same offset and overlap.
#include <benchmark/benchmark.h>
#include <cuemgr/cuemgr.h>

#include <map>
#include <string>
#include <utility>

#include "align_brute.h"
#include "align_pairs.h"

namespace {

constexpr int32_t kFilmCues = 1500;

struct Pair {
    int32_t ref = -1, trk = -1;
    pairs::Cues ref_cues, trk_cues;
};

// The second track as another release would have it: cues dropped, split and jittered, and
// moved as the kind says.
pairs::Change change_of(const std::string &kind) {
    pairs::Change c;
    c.jitter_ms = 150;
    c.drop_percent = 10;
    c.split_percent = 10;
    if (kind == "shifted") {
        c.delay_ms = 83456;
    } else if (kind == "rate") {
        c.num = 25000;
        c.den = 23976;
        c.delay_ms = 1500;
    } else {  // "adbreak": 95 s more after the first hour
        c.delay_ms = -2000;
        c.break_at_ms = 3600000;
        c.break_ms = 95000;
    }
    return c;
}

const Pair &pair_of(const std::string &kind) {
    static std::map<std::string, Pair> made;
    auto it = made.find(kind);
    if (it != made.end()) return it->second;
    Pair p;
    p.ref_cues = pairs::film(2024, kFilmCues);
    p.trk_cues = pairs::derive(p.ref_cues, change_of(kind), 7).cues;
    p.ref = pairs::make(p.ref_cues, "film.mkv");
    p.trk = pairs::make(p.trk_cues, "other.srt", 2);
    return made.emplace(kind, std::move(p)).first->second;
}

void align(benchmark::State &state, const char *kind, int32_t options) {
    const Pair &p = pair_of(kind);
    for (auto _ : state) {
        if (cuemgr_align(p.trk, p.ref, options, 0) != 0) state.SkipWithError(cuemgr_last_error());
    }
    state.counters["delay_ms"] = cuemgr_align_delay_ms(p.trk);
    state.counters["segments"] = cuemgr_align_segment_count(p.trk);
    state.counters["rate"] = cuemgr_align_rate(p.trk);
    state.counters["score_after"] = cuemgr_align_score_after(p.trk);
}

void brute_offset(benchmark::State &state, const char *kind) {
    const Pair &p = pair_of(kind);
    const std::vector<brute::Span> a = brute::coverage(p.ref_cues), b = brute::coverage(p.trk_cues);
    brute::Best best;
    for (auto _ : state) {
        best = brute::best_offset(a, b, CUEMGR_ALIGN_DEFAULT_RANGE_MS);
        benchmark::DoNotOptimize(best);
    }
    if (cuemgr_align(p.trk, p.ref, 0, 0) != 0) return state.SkipWithError(cuemgr_last_error());
    const double score = static_cast<double>(best.overlap) / static_cast<double>(brute::length(b));
    if (cuemgr_align_delay_ms(p.trk) != best.offset || cuemgr_align_score_after(p.trk) != score)
        state.SkipWithError("the library's offset differs from the brute-force search");
    state.counters["delay_ms"] = static_cast<double>(best.offset);
}

[[maybe_unused]] const bool registered = [] {
    for (const char *kind : {"shifted", "rate", "adbreak"}) {
        auto name = [kind](const char *op) {
            std::string n(op);
            n += '/';
            n += kind;
            n += '/';
            n += std::to_string(kFilmCues);
            return n;
        };
        benchmark::RegisterBenchmark(name("align_offset").c_str(), align, kind, 0)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(name("align_all").c_str(), align, kind, CUEMGR_ALIGN_RATE | CUEMGR_ALIGN_SEGMENTS)
            ->Unit(benchmark::kMicrosecond);
        // Seconds per call: Google Benchmark stops after the first iteration.
        benchmark::RegisterBenchmark(name("brute_offset").c_str(), brute_offset, kind)->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
