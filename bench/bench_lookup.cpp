// Lookups by time on the synthetic tracks: cuemgr_cue_at and cuemgr_active_cues, against one
// std::upper_bound over the sorted start times (the floor of any lookup by time) and against
// cuemgr_cue_at_linear. Each call asks for another random time of the file.
#include <benchmark/benchmark.h>
#include <cuemgr/cuemgr.h>

#include <algorithm>
#include <string>

#include "bench_tracks.h"

namespace {

using bench::Kind;

const Kind kKinds[] = {Kind::dialogue, Kind::spanning, Kind::karaoke};
const int32_t kSizes[] = {1000, 10000, 100000, 1000000};

void upper_bound(benchmark::State &state, Kind kind) {
    const bench::Track &t = bench::track(kind, static_cast<int32_t>(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        const int32_t q = t.queries[i++ & (bench::kQueries - 1)];
        auto it = std::upper_bound(t.sorted_starts.begin(), t.sorted_starts.end(), q);
        benchmark::DoNotOptimize(it);
    }
}

void cue_at(benchmark::State &state, Kind kind) {
    const bench::Track &t = bench::track(kind, static_cast<int32_t>(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cuemgr_cue_at(t.id, t.queries[i++ & (bench::kQueries - 1)]));
    }
}

void cue_at_linear(benchmark::State &state, Kind kind) {
    const bench::Track &t = bench::track(kind, static_cast<int32_t>(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cuemgr_cue_at_linear(t.id, t.queries[i++ & (bench::kQueries - 1)]));
    }
}

void active_cues(benchmark::State &state, Kind kind) {
    const bench::Track &t = bench::track(kind, static_cast<int32_t>(state.range(0)));
    size_t i = 0;
    int64_t found = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cuemgr_active_cues(t.id, t.queries[i++ & (bench::kQueries - 1)]));
        found += cuemgr_active_count();
    }
    state.counters["active"] =
        benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}

template <class Fn> void add(const char *op, Fn fn) {
    for (Kind kind : kKinds) {
        const std::string name = std::string(op) + "/" + bench::kind_name(kind);
        benchmark::internal::Benchmark *b = benchmark::RegisterBenchmark(name.c_str(), fn, kind);
        for (int32_t n : kSizes) b->Arg(n);
        b->Unit(benchmark::kNanosecond);
    }
}

[[maybe_unused]] const bool registered = [] {
    add("upper_bound", upper_bound);
    add("cue_at", cue_at);
    add("cue_at_linear", cue_at_linear);
    add("active_cues", active_cues);
    return true;
}();

}  // namespace
