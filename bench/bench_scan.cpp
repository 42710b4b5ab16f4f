// The same lookups on tracks that have no lookup index, so that they run the window scan over
// the start-time order that a track falls back to when the index cannot be had: the "before"
// of the index, measured in the same run. Such a track is a copy of the benchmark track,
// finalised while every allocation after the order fails (the allocation seam of the tests).
// Also finalisation with the index left out in the same way.
#include <benchmark/benchmark.h>
#include <cuemgr/cuemgr.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "alloc_fail.h"
#include "bench_tracks.h"

namespace {

using bench::Kind;

// Finalises `id` with its first allocation (the order) granted and every later one (the
// index) refused; returns cuemgr_finalize's result. Exits when nothing was refused, since the
// track would then have its index after all.
int32_t finalize_without_index(int32_t id) {
    alloc_fail::fail_nth(2, true);
    const int32_t rc = cuemgr_finalize(id);
    const bool refused = alloc_fail::fired();
    alloc_fail::disarm();
    if (rc != 0 || !refused) {
        std::fprintf(stderr, "finalising without the index failed: %d %s\n", rc, cuemgr_last_error());
        std::exit(1);
    }
    return rc;
}

// A copy of the benchmark track of this kind and size without its index; its lookups are
// checked against the indexed track's at every query time.
int32_t scan_track(Kind kind, int32_t cues) {
    static std::map<std::pair<Kind, int32_t>, int32_t> built;
    const auto found = built.find({kind, cues});
    if (found != built.end()) return found->second;
    const bench::Track &t = bench::track(kind, cues);
    const int32_t id = cuemgr_create("bench.mkv", 0, 0, 0, 0, nullptr);
    for (int32_t c = 0; c < t.cue_count; ++c) {
        const int32_t copy = cuemgr_add_cue(id, cuemgr_cue_start_ms(t.id, c), cuemgr_cue_end_ms(t.id, c));
        for (int32_t l = 0; l < cuemgr_cue_line_count(t.id, c); ++l) {
            cuemgr_add_cue_line(id, copy, cuemgr_cue_line(t.id, c, l));
        }
    }
    finalize_without_index(id);
    for (int32_t q : t.queries) {
        bool same = cuemgr_cue_at(id, q) == cuemgr_cue_at(t.id, q);
        cuemgr_active_cues(id, q);
        const std::string scanned = std::to_string(cuemgr_active_count()) + ":" +
                                    std::to_string(cuemgr_active_index(0)) + ":" +
                                    std::to_string(cuemgr_active_index(cuemgr_active_count() - 1));
        cuemgr_active_cues(t.id, q);
        same = same && scanned == std::to_string(cuemgr_active_count()) + ":" +
                                      std::to_string(cuemgr_active_index(0)) + ":" +
                                      std::to_string(cuemgr_active_index(cuemgr_active_count() - 1));
        if (!same) {
            std::fprintf(stderr, "scan and index differ on %s/%d at %d\n", bench::kind_name(kind), cues, q);
            std::exit(1);
        }
    }
    built[{kind, cues}] = id;
    return id;
}

void cue_at_scan(benchmark::State &state, Kind kind) {
    const bench::Track &t = bench::track(kind, static_cast<int32_t>(state.range(0)));
    const int32_t id = scan_track(kind, t.cue_count);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cuemgr_cue_at(id, t.queries[i++ & (bench::kQueries - 1)]));
    }
}

void active_cues_scan(benchmark::State &state, Kind kind) {
    const bench::Track &t = bench::track(kind, static_cast<int32_t>(state.range(0)));
    const int32_t id = scan_track(kind, t.cue_count);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cuemgr_active_cues(id, t.queries[i++ & (bench::kQueries - 1)]));
    }
}

void finalize_scan(benchmark::State &state, Kind kind) {
    const bench::Track &t = bench::track(kind, static_cast<int32_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(finalize_without_index(t.id));
    state.SetItemsProcessed(state.iterations() * t.cue_count);
    // The benchmark track gets its index back for the benchmarks that follow.
    cuemgr_finalize(t.id);
}

[[maybe_unused]] const bool registered = [] {
    bench::add_per_kind("cue_at_scan", cue_at_scan, bench::kLookupKinds);
    bench::add_per_kind("active_cues_scan", active_cues_scan, bench::kLookupKinds);
    bench::add_per_kind("finalize_scan", finalize_scan, bench::kFinalizeKinds);
    return true;
}();

}  // namespace
