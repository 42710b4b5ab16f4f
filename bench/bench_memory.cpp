// The memory a track costs, counted by the allocation seam of the tests (every malloc, realloc
// and free of the process, sized as the allocator sizes the blocks): for each shape and size,
// bytes per cue of the raw track (8 bytes of times and the text of its lines), of the track
// after its cues were added one by one, of what finalisation adds (the start-time order and the
// lookup index, less the spare room of the cue array it gives back, so it may be negative), at
// the peak during finalisation, and of the finished track. The closing table
// shows them with the finished track against the raw bytes and the peak against the finished
// track.
#include <benchmark/benchmark.h>
#include <cuemgr/cuemgr.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "alloc_fail.h"
#include "bench_tracks.h"

namespace bench {
namespace {

struct MemoryRow {
    double raw = 0, added = 0, index = 0, peak = 0, total = 0;
};

// By shape, then size, in the order of the table.
std::map<std::pair<int, int32_t>, MemoryRow> &rows() {
    static std::map<std::pair<int, int32_t>, MemoryRow> measured;
    return measured;
}

MemoryRow measure(Kind kind, int32_t n) {
    const std::vector<CueSpec> cues = generate(kind, n);
    double raw = 0;
    for (const CueSpec &c : cues) raw += 8.0 + static_cast<double>(std::strlen(c.line));
    const int32_t id = cuemgr_create("bench.mkv", 0, 0, 0, 0, nullptr);
    const long base = alloc_fail::live_bytes();
    for (const CueSpec &c : cues) {
        const int32_t cue = cuemgr_add_cue(id, c.start, c.end);
        if (cue < 0 || cuemgr_add_cue_line(id, cue, c.line) != 0) {
            std::fprintf(stderr, "adding a cue failed: %s\n", cuemgr_last_error());
            std::exit(1);
        }
    }
    const long added = alloc_fail::live_bytes() - base;
    alloc_fail::reset_peak();
    if (cuemgr_finalize(id) != 0) {
        std::fprintf(stderr, "cuemgr_finalize failed: %s\n", cuemgr_last_error());
        std::exit(1);
    }
    const long peak = alloc_fail::peak_bytes() - base;
    const long total = alloc_fail::live_bytes() - base;
    cuemgr_destroy(id);
    const double per = static_cast<double>(n);
    return {raw / per, static_cast<double>(added) / per, static_cast<double>(total - added) / per,
            static_cast<double>(peak) / per, static_cast<double>(total) / per};
}

void memory(benchmark::State &state, Kind kind) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    MemoryRow row;
    for (auto _ : state) row = measure(kind, n);
    rows()[{static_cast<int>(kind), n}] = row;
    state.counters["raw"] = row.raw;
    state.counters["total"] = row.total;
    state.counters["peak"] = row.peak;
}

constexpr Kind kMemoryKinds[] = {Kind::dialogue, Kind::spanning, Kind::karaoke, Kind::shuffled,
                                 Kind::nested,   Kind::rising,   Kind::equal};
constexpr int32_t kMemorySizes[] = {1000, 100000, 1000000};

[[maybe_unused]] const bool registered = [] {
    for (Kind kind : kMemoryKinds) {
        const std::string name = std::string("memory/") + kind_name(kind);
        benchmark::internal::Benchmark *b = benchmark::RegisterBenchmark(name.c_str(), memory, kind);
        for (int32_t n : kMemorySizes) b->Arg(n);
        b->Iterations(1)->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace

void print_memory_table() {
    if (rows().empty()) return;
    std::printf("\nmemory of a track, bytes per cue: raw (8 bytes of times and the line text), after adding "
                "the cues one by one, what finalisation adds (order and lookup index, less the cue array's spare "
                "room it gives back), the peak during finalisation, the finished track; total/raw and peak/total\n"
                "| track/cues | raw | added | index | peak | total | total/raw | peak/total |\n"
                "|---|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const auto &[key, r] : rows()) {
        std::printf("| %s/%d | %.1f | %.1f | %.1f | %.1f | %.1f | %.2f | %.2f |\n",
                    kind_name(static_cast<Kind>(key.first)), key.second, r.raw, r.added, r.index, r.peak,
                    r.total, r.total / r.raw, r.peak / r.total);
    }
}

}  // namespace bench
