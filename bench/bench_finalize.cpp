// Finalisation of the synthetic tracks (scores, content hash, start-time order, longest
// duration, again on every iteration), in cues per second, against std::sort of as many
// indices by the same start times from the same insertion order.
#include <benchmark/benchmark.h>
#include <cuemgr/cuemgr.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "bench_tracks.h"

namespace {

using bench::Kind;

void finalize(benchmark::State &state, Kind kind) {
    const bench::Track &t = bench::track(kind, static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        if (cuemgr_finalize(t.id) != 0) state.SkipWithError(cuemgr_last_error());
    }
    state.SetItemsProcessed(state.iterations() * t.cue_count);
}

void std_sort(benchmark::State &state, Kind kind) {
    const bench::Track &t = bench::track(kind, static_cast<int32_t>(state.range(0)));
    std::vector<int32_t> order(t.starts.size());
    for (auto _ : state) {
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
            const int32_t sa = t.starts[static_cast<size_t>(a)], sb = t.starts[static_cast<size_t>(b)];
            return sa != sb ? sa < sb : a < b;
        });
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(state.iterations() * t.cue_count);
}

[[maybe_unused]] const bool registered = [] {
    bench::add_per_kind("std_sort", std_sort, bench::kFinalizeKinds);
    bench::add_per_kind("finalize", finalize, bench::kFinalizeKinds);
    return true;
}();

}  // namespace
