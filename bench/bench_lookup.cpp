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

// Fetches the track before the loop, so whatever that costs stays out of the timing.
void upper_bound(benchmark::State &state, Kind kind) {
    const bench::Track &t = bench::track(kind, static_cast<int32_t>(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the running counter without a division, which works as a remainder only
        // while kQueries is a power of two: with 8 queries, i = 9 gives 9 & 7 = 1.
        const int32_t q = t.queries[i++ & (bench::kQueries - 1)];
        // Finds the first start later than q and looks at no end time, so it does less than a full
        // lookup.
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
        // The count belongs to the lookup just made, so it must be read before the next one; this
        // extra call is timed too.
        found += cuemgr_active_count();
    }
    // kAvgIterations divides the sum by the iterations: calls finding 1, 2 and 0 cues report 1.
    state.counters["active"] =
        benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}

// Initialising this constant runs the lambda before main, so the benchmarks are registered by the
// time they are run.
[[maybe_unused]] const bool registered = [] {
    bench::add_per_kind("upper_bound", upper_bound, bench::kLookupKinds);
    bench::add_per_kind("cue_at", cue_at, bench::kLookupKinds);
    bench::add_per_kind("cue_at_linear", cue_at_linear, bench::kLookupKinds);
    bench::add_per_kind("active_cues", active_cues, bench::kLookupKinds);
    return true;
}();

}  // namespace
