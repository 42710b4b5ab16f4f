// Aligning the second track of a two-hour film (about 1,500 cues each) to the first: the
// constant offset alone, and everything (rates and segments), against the brute-force search
// that computes the overlap afresh at every millisecond offset of the default range. The
// brute-force run also checks that both searches find the same offset and overlap. Then the
// tracks that used to cost the most: periodic ones (a 200 ms cue every 250 ms, as karaoke or
// lyrics), a long sparse one with the offset alone, one-millisecond cues at the default and
// the widest range, and unrelated tracks of the shapes hardest for the search (1 ms cues at
// random, long dialogue of two films); each row counts the working memory the call took at its
// peak beyond what was live before it, per cue of the two tracks.
#include <benchmark/benchmark.h>
#include <cuemgr/cuemgr.h>

#include <map>
#include <string>
#include <utility>

#include "align_brute.h"
#include "align_pairs.h"
#include "alloc_fail.h"
#include "splitmix.h"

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

// The peak of the working memory of one call, beyond what was live before it, per cue of both
// tracks (the result's few segments included).
double bytes_per_cue(int32_t trk, int32_t ref, int32_t options, int32_t range, double cues) {
    cuemgr_align(trk, ref, 0, 1);  // the previous result goes
    const long before = alloc_fail::live_bytes();
    alloc_fail::reset_peak();
    cuemgr_align(trk, ref, options, range);
    return static_cast<double>(alloc_fail::peak_bytes() - before) / cues;
}

void align(benchmark::State &state, const char *kind, int32_t options) {
    const Pair &p = pair_of(kind);
    for (auto _ : state) {
        if (cuemgr_align(p.trk, p.ref, options, 0) != 0) state.SkipWithError(cuemgr_last_error());
    }
    state.counters["bytes_per_cue"] =
        bytes_per_cue(p.trk, p.ref, options, 0, static_cast<double>(p.ref_cues.size() + p.trk_cues.size()));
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

// A track of `n` cues of `length` ms every `every` ms from `first` on.
pairs::Cues regular(int32_t n, int32_t every, int32_t length, int32_t first) {
    pairs::Cues cues;
    for (int32_t i = 0; i < n; ++i) cues.push_back({first + i * every, first + i * every + length});
    return cues;
}

struct Regular {
    int32_t ref = -1, trk = -1;
    double cues = 0;
};

// Periodic: 200 ms every 250 ms, the second track 1.234 s late. Sparse: 2 s every 3 s, 7.5 s
// late. Instant: 1 ms every 1.5 s, 0.3 s late.
const Regular &regular_of(const std::string &kind, int32_t n) {
    static std::map<std::string, Regular> made;
    const std::string key = kind + "/" + std::to_string(n);
    auto it = made.find(key);
    if (it != made.end()) return it->second;
    const int32_t every = kind == "periodic" ? 250 : kind == "sparse" ? 3000 : 1500;
    const int32_t length = kind == "periodic" ? 200 : kind == "sparse" ? 2000 : 1;
    const int32_t late = kind == "periodic" ? 1234 : kind == "sparse" ? 7500 : 300;
    Regular r;
    r.ref = pairs::make(regular(n, every, length, 10000), "film.mkv");
    r.trk = pairs::make(regular(n, every, length, 10000 + late), "other.srt");
    r.cues = 2.0 * n;
    return made.emplace(key, r).first->second;
}

// Aligns the pair with the options and range, and counts what came out and the memory.
void align_pair(benchmark::State &state, const Regular &r, int32_t options, int32_t range) {
    for (auto _ : state) {
        if (cuemgr_align(r.trk, r.ref, options, range) != 0) state.SkipWithError(cuemgr_last_error());
    }
    state.counters["delay_ms"] = cuemgr_align_delay_ms(r.trk);
    state.counters["segments"] = cuemgr_align_segment_count(r.trk);
    state.counters["matched"] = cuemgr_align_matched(r.trk);
    state.counters["bytes_per_cue"] = bytes_per_cue(r.trk, r.ref, options, range, r.cues);
}

void align_regular(benchmark::State &state, const char *kind, int32_t n, int32_t options, int32_t range) {
    align_pair(state, regular_of(kind, n), options, range);
}

// The shapes that make the offset search work hardest, as pairs of unrelated tracks: 1 ms cues
// at random times over two hours (the overlap is a sum of narrow peaks, one per pair of cues
// at exactly the right distance), and two long dialogue tracks of different films.
const Regular &unrelated_of(const std::string &kind, int32_t n) {
    static std::map<std::string, Regular> made;
    const std::string key = kind + "/" + std::to_string(n);
    auto it = made.find(key);
    if (it != made.end()) return it->second;
    auto random_instants = [](uint64_t seed, int32_t count) {
        Rng rng{seed};
        pairs::Cues cues;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t s = rng.range(0, 7200000);
            cues.push_back({s, s + 1});
        }
        return cues;
    };
    const bool dialogue = kind == "dialogue";
    Regular r;
    r.ref = pairs::make(dialogue ? pairs::film(41, n) : random_instants(41, n), "film.mkv");
    r.trk = pairs::make(dialogue ? pairs::film(43, n) : random_instants(43, n), "other.srt");
    r.cues = 2.0 * n;
    return made.emplace(key, r).first->second;
}

void align_unrelated(benchmark::State &state, const char *kind, int32_t n, int32_t options, int32_t range) {
    align_pair(state, unrelated_of(kind, n), options, range);
}

[[maybe_unused]] const bool registered = [] {
    constexpr int32_t all = CUEMGR_ALIGN_RATE | CUEMGR_ALIGN_SEGMENTS;
    for (const int32_t n : {1700, 6700, 26500}) {
        const std::string tail = "/periodic/" + std::to_string(n);
        benchmark::RegisterBenchmark(("align_offset" + tail).c_str(), align_regular, "periodic", n, 0, 0)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("align_all" + tail).c_str(), align_regular, "periodic", n, all, 0)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("align_offset/sparse/100000", align_regular, "sparse", 100000, 0, 0)
        ->Unit(benchmark::kMillisecond);
    // The same search at the default range and at the widest one.
    benchmark::RegisterBenchmark("align_offset/instant/4000", align_regular, "instant", 4000, 0, 0)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("align_widest/instant/4000", align_regular, "instant", 4000, 0, INT32_MAX)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("align_all/instant/4000", align_regular, "instant", 4000, all, 0)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("align_all_widest/instant/4000", align_regular, "instant", 4000, all, INT32_MAX)
        ->Unit(benchmark::kMillisecond);
    // Unrelated tracks: random 1 ms cues at the default range (500 also at the widest), long
    // dialogue; the offset alone, with the rates, and with every search.
    auto unrelated = [](const char *op, const char *kind, int32_t n, int32_t options, int32_t range) {
        const std::string shape = std::string(kind) == "dialogue" ? "unrelated_dialogue" : "random_instant";
        const std::string name = std::string(op) + "/" + shape + "/" + std::to_string(n);
        benchmark::RegisterBenchmark(name.c_str(), align_unrelated, kind, n, options, range)
            ->Unit(benchmark::kMillisecond);
    };
    using Shape = std::pair<const char *, int32_t>;
    for (const auto &[kind, n] : {Shape{"instant", 4000}, Shape{"instant", 500}, Shape{"dialogue", 100000}}) {
        unrelated("align_offset", kind, n, 0, 0);
        unrelated("align_rate", kind, n, CUEMGR_ALIGN_RATE, 0);
        unrelated("align_all", kind, n, all, 0);
    }
    unrelated("align_widest", "instant", 500, 0, INT32_MAX);
    unrelated("align_all_widest", "instant", 500, all, INT32_MAX);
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
