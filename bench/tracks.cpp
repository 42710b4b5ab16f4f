// Builds the synthetic benchmark tracks from a fixed seed, so every run measures the same data.
#include <cuemgr/cuemgr.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "bench_tracks.h"

#include "splitmix.h"

namespace bench {
namespace {

// Lines of a few lengths, so overlapping cues differ in score and sometimes tie.
const char *const kLines[] = {"Yes.", "Where are you going?", "I told you already, twice.",
                              "- Wait!\n- No.", "Hmm", "We leave at dawn, with or without him."};
constexpr int32_t kLineCount = static_cast<int32_t>(sizeof kLines / sizeof kLines[0]);

const char *sample_line(Rng &r) { return kLines[r.range(0, kLineCount - 1)]; }

// "x", "xx" ... forty letters, for cues that outrank the ones before them.
const char *rising_line(int32_t i) {
    static const std::string letters(40, 'x');
    return letters.c_str() + (39 - i % 40);
}

std::vector<CueSpec> dialogue(Rng &r, int32_t n) {
    std::vector<CueSpec> cues;
    cues.reserve(static_cast<size_t>(n));
    // A cue of 1-7 s and a gap take about 5.3 s, so past some 350k cues the file would not fit
    // in 32-bit milliseconds: such tracks start a cue every 0.5-3 s instead, overlapping more.
    const bool packed = static_cast<int64_t>(n) * 5500 > 1900000000;
    int32_t prev_start = 0, prev_end = 0;
    for (int32_t i = 0; i < n; ++i) {
        // Mostly a gap after the previous cue; one cue in twenty overlaps it.
        const bool overlap = i > 0 && r.next() % 20 == 0;
        int32_t start;
        if (packed) start = prev_start + r.range(500, 3000);
        else if (overlap) start = prev_start + r.range(0, std::max(0, prev_end - prev_start - 1));
        else start = prev_end + r.range(100, 2500);
        const int32_t end = start + r.range(1000, 7000);
        cues.push_back({start, end, sample_line(r)});
        prev_start = start;
        prev_end = std::max(prev_end, end);
    }
    return cues;
}

std::vector<CueSpec> karaoke(Rng &r, int32_t n) {
    std::vector<CueSpec> cues;
    cues.reserve(static_cast<size_t>(n));
    int32_t start = 0;
    for (int32_t i = 0; i < n; ++i) {
        start += r.range(50, 150);
        cues.push_back({start, start + r.range(2000, 6000), sample_line(r)});
    }
    return cues;
}

}  // namespace

std::vector<CueSpec> generate(Kind kind, int32_t n) {
    Rng r{0xbe7c4u + static_cast<uint64_t>(kind) * 1000003u + static_cast<uint64_t>(n)};
    std::vector<CueSpec> cues;
    switch (kind) {
    case Kind::dialogue: cues = dialogue(r, n); break;
    case Kind::karaoke: cues = karaoke(r, n); break;
    case Kind::spanning: {
        std::vector<CueSpec> rest = dialogue(r, n - 1);
        cues.push_back({0, rest.empty() ? 1000 : rest.back().end + 1000, kLines[0]});
        cues.insert(cues.end(), rest.begin(), rest.end());
        break;
    }
    case Kind::shuffled:
        cues = dialogue(r, n);
        for (size_t i = cues.size(); i > 1; --i) std::swap(cues[i - 1], cues[r.next() % i]);
        break;
    case Kind::nested:
        for (int32_t i = 0; i < n; ++i) cues.push_back({10 * i, 10 * (2 * n - i), sample_line(r)});
        break;
    case Kind::rising:
        cues = karaoke(r, n);
        for (int32_t i = 0; i < n; ++i) cues[static_cast<size_t>(i)].line = rising_line(i);
        break;
    case Kind::equal:
        for (int32_t i = 0; i < n; ++i) cues.push_back({1000, 5000, sample_line(r)});
        break;
    }
    return cues;
}

namespace {

Track build(Kind kind, int32_t n) {
    const std::vector<CueSpec> cue_times = generate(kind, n);
    Track t;
    t.id = cuemgr_create("bench.mkv", 0, 0, 0, 0, nullptr);
    if (t.id < 0) {
        std::fprintf(stderr, "cuemgr_create failed: %s\n", cuemgr_last_error());
        std::exit(1);
    }
    int32_t last_end = 0;
    for (const CueSpec &s : cue_times) {
        const int32_t cue = cuemgr_add_cue(t.id, s.start, s.end);
        if (cue < 0 || cuemgr_add_cue_line(t.id, cue, s.line) != 0) {
            std::fprintf(stderr, "adding a cue failed: %s\n", cuemgr_last_error());
            std::exit(1);
        }
        t.starts.push_back(s.start);
        t.ends.push_back(s.end);
        last_end = std::max(last_end, s.end);
    }
    if (cuemgr_finalize(t.id) != 0) {
        std::fprintf(stderr, "cuemgr_finalize failed: %s\n", cuemgr_last_error());
        std::exit(1);
    }
    t.cue_count = n;
    t.sorted_starts = t.starts;
    std::sort(t.sorted_starts.begin(), t.sorted_starts.end());
    Rng q{0x9e77u + static_cast<uint64_t>(n)};
    for (size_t i = 0; i < kQueries; ++i) t.queries.push_back(q.range(0, last_end + 1000));
    // A player at 60 frames a second (16, 17, 17 ms apart) from a random place, seeking to
    // another random place every 1200 frames (20 s).
    int32_t now = q.range(0, last_end);
    for (size_t i = 0; i < kFrames; ++i) {
        if (i % 1200 == 0) now = q.range(0, last_end);
        t.playback.push_back(now);
        now += i % 3 == 0 ? 16 : 17;
    }
    return t;
}

}  // namespace

const char *kind_name(Kind kind) {
    switch (kind) {
    case Kind::dialogue: return "dialogue";
    case Kind::spanning: return "spanning";
    case Kind::karaoke: return "karaoke";
    case Kind::shuffled: return "shuffled";
    case Kind::nested: return "nested";
    case Kind::rising: return "rising";
    case Kind::equal: return "equal";
    }
    return "?";
}

const Track &track(Kind kind, int32_t cues) {
    static std::map<std::pair<Kind, int32_t>, std::unique_ptr<Track>> built;
    std::unique_ptr<Track> &slot = built[{kind, cues}];
    if (!slot) slot = std::make_unique<Track>(build(kind, cues));
    return *slot;
}

void add_per_kind(const char *op, BenchFn fn, const Kind (&kinds)[3]) {
    for (Kind kind : kinds) {
        const std::string name = std::string(op) + "/" + kind_name(kind);
        benchmark::internal::Benchmark *b = benchmark::RegisterBenchmark(name.c_str(), fn, kind);
        for (int32_t n : kSizes) b->Arg(n);
        b->Unit(benchmark::kNanosecond);
    }
}

}  // namespace bench
