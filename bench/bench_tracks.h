// Synthetic tracks for the benchmarks, built once per kind and size and kept for the run.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace bench {

enum class Kind {
    dialogue,  // cues of 1-7 s with gaps between them and a few overlaps, added in start order
    spanning,  // the dialogue track plus one cue spanning the whole file, added first
    karaoke,   // dense overlap: a cue every 50-150 ms lasting 2-6 s, dozens active at once
    shuffled,  // the dialogue cues added in random order (finalisation must really sort)
    nested,    // one staircase: cue i from 10 i ms to 10 (2n - i) ms, every cue inside the last
    rising,    // karaoke-like overlap whose lines grow by a letter a cue (1 to 40), each outranking
               // the cues before it
    equal,     // every cue from 1 s to 5 s
};

// The cues of a track of this kind and size, in insertion order, each with one line.
struct CueSpec {
    int32_t start;
    int32_t end;
    const char *line;
};
std::vector<CueSpec> generate(Kind kind, int32_t n);

const char *kind_name(Kind kind);

struct Track {
    int32_t id = -1;                      // finalised library track
    int32_t cue_count = 0;
    std::vector<int32_t> starts;          // start times in insertion order
    std::vector<int32_t> ends;            // end times in insertion order
    std::vector<int32_t> sorted_starts;   // the same, ascending
    std::vector<int32_t> queries;         // random times over the file, kQueries of them
    std::vector<int32_t> playback;        // 60 Hz frames with a seek every 20 s, kFrames of them
};

constexpr size_t kQueries = 4096;  // a power of two: query i is queries[i & (kQueries - 1)]
constexpr size_t kFrames = 65536;  // a power of two: frame i is playback[i & (kFrames - 1)]

// The track of this kind and size: created, filled and finalised on first use.
const Track &track(Kind kind, int32_t cues);

// The kinds each family of benchmarks runs on, and the sizes of every track.
inline constexpr Kind kLookupKinds[] = {Kind::dialogue, Kind::spanning, Kind::karaoke};
inline constexpr Kind kFinalizeKinds[] = {Kind::dialogue, Kind::shuffled, Kind::karaoke};
inline constexpr int32_t kSizes[] = {1000, 10000, 100000, 1000000};

// Registers `op`/<kind> for each of `kinds`, at every size, timed in nanoseconds.
using BenchFn = void (*)(benchmark::State &, Kind);
void add_per_kind(const char *op, BenchFn fn, const Kind (&kinds)[3]);

// Prints the table of the memory rows that ran (bench_memory.cpp), if any.
void print_memory_table();

}  // namespace bench
