// Runs the benchmarks as Google Benchmark's own main would (same flags), keeps the time per call
// of each, and closes with ratio tables: every benchmark is named <op>/<track>/<cues>, and each
// table sets some operations against a baseline operation on the same track and size, measured
// in the same run. Numbers vary between machines; the ratios are what to compare.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench_tracks.h"

namespace {

// One closing table. print_tables makes a row for each track and size at which `baseline` ran, and
// fills it with those of `ops` that ran on the same track and size. Operations are matched by the
// exact text before the first slash of the benchmark name, so a name here that matches no run is
// left out without a message.
struct Table {
    const char *title;
    const char *baseline;
    std::vector<const char *> ops;
    // Needs names whose last part is a count of cues; a size in bytes there would make the rate
    // meaningless.
    bool per_second;  // also show million cues per second (the <cues> part of the name)
};

// Add an operation here to see it in the closing tables.
const std::vector<Table> kTables = {
    {"lookup at a time: ns per call, and ratio to one std::upper_bound over the start times",
     "upper_bound", {"cue_at", "active_cues", "cue_at_linear", "cue_at_scan", "active_cues_scan"}, false},
    {"cuemgr_cue_at against the one-pass scan cuemgr_cue_at_linear: below 1 is faster than the scan",
     "cue_at_linear", {"cue_at"}, false},
    {"finalisation: ns per call, million cues per second, and ratio to std::sort of the indices",
     "std_sort", {"finalize", "finalize_scan"}, true},
    {"alignment of two tracks of a two-hour film: ns per call, and ratio to the brute-force offset "
     "search over every millisecond of +-10 min (0.01 is 100 times faster)",
     "brute_offset", {"align_offset", "align_all"}, false},
    {"alignment of periodic, sparse, one-millisecond and unrelated tracks: ns per call, and ratio "
     "to the constant offset alone at the default range (rate: with the framerate ratios; widest: "
     "the range of the whole 32-bit clock)",
     "align_offset", {"align_rate", "align_all", "align_widest", "align_all_widest"}, false},
    {"alignment of a two-hour film's track to its speech spans (the goal is 20 ms for all): ns per "
     "call, and ratio to aligning it to the reference track with every option",
     "align_to_track", {"align_spans_offset", "align_spans_all"}, false},
    {"reading a SubRip file: ns per call, million cues per second, and ratio to finding its line ends",
     "line_count", {"srt_read"}, true},
    {"reading a TTML document: ns per call, million cues per second, and ratio to reading the same "
     "cues as SubRip (the goal is at most 3)",
     "srt_read", {"ttml_read"}, true},
    {"decoding a legacy text file: ns per call, and ratio to converting it from the encoding named "
     "with --encoding (the difference is what guessing adds)",
     "decode_named", {"decode_guessed"}, false},
    {"playback at 60 Hz with a seek every 20 s: cue at a time, ns per frame and ratio to std::upper_bound "
     "(hold: the host skips calls until cuemgr_next_change_ms)",
     "upper_bound_play", {"cue_at_play", "cue_at_hold_play"}, false},
    {"playback: the active list copied into the host's array, ns per frame and ratio to the "
     "Media3-style segment lists without caching (read: cuemgr_active_cues + cuemgr_active_index "
     "per entry; into: cuemgr_active_cues_into; cached/hold: the host keeps the list until it changes)",
     "media3_play", {"active_read_play", "active_into_play", "media3_cached_play", "active_hold_play"}, false},
    {"random times: the active list copied out, ns per call and ratio to the Media3-style segment lists",
     "media3_random", {"active_read_random", "active_into_random"}, false},
    {"stable hash: ns per text and ratio to a bare UTF-8 to UTF-16 conversion loop (script/bytes)",
     "convert", {"hash"}, false},
    {"loading a track, one or two lines a cue: ns per track, million cues per second, and ratio to "
     "cuemgr_add_cue + cuemgr_add_cue_line per cue and line",
     "load_one", {"load_bulk", "load_bulk_utf16"}, true},
    {"loading a track of varied lines (1 to 42 characters in random order): ns per track, million "
     "cues per second, and ratio to cuemgr_add_cue + cuemgr_add_cue_line per cue and line",
     "load_one_varied", {"load_bulk_varied", "load_bulk_utf16_varied"}, true},
};

// One operation on one track against the same operation on another track of the same size.
struct Across {
    // Both tracks are matched as the middle part of the name, and the size after it as text, so
    // the size may count cues or bytes as long as both tracks spell it alike.
    const char *title;
    const char *track;
    const char *baseline_track;
    std::vector<const char *> ops;
};

const std::vector<Across> kAcross = {
    {"active cues with a cue spanning the file: ns per call, and ratio to the dialogue track",
     "spanning", "dialogue", {"active_cues", "active_cues_scan"}},
    {"cleaning a line of unclosed braces: ns per call, and ratio to a line of closed blocks {a} "
     "of the same size in bytes",
     "unclosed", "closed", {"clean_line"}},
};

// Keeps the per-call time of every run (the median when repetitions are asked for).
class Collector : public benchmark::ConsoleReporter {
public:
    // Nanoseconds of CPU time per iteration, keyed by the full run name. The map's text order also
    // sets the order in which the tables first see the names.
    std::map<std::string, double> ns;

    // May be called several times for one benchmark name: without a median the last repetition
    // stays in `ns`, and a median replaces whatever was there.
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            // A run stopped by SkipWithError has no usable time, so it gets no entry and drops out
            // of the tables.
            if (r.error_occurred) continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            // Other aggregates share the run name with the repetitions; without this test a
            // standard deviation could be stored as the time.
            if (r.run_type != Run::RT_Iteration && !median) continue;
            // The run name lacks the aggregate's suffix, so the median lands on the same key as
            // the plain runs and the tables find it under the usual name.
            const std::string name = r.run_name.str();
            if (!median && medians_.count(name) != 0) continue;
            if (median) medians_[name] = true;
            // The adjusted time is per iteration in the benchmark's own unit. Dividing by the
            // unit's multiplier gives seconds: 2.5 ms is 2.5 / 1e3 = 0.0025 s, then 2.5e6 ns.
            // Benchmarks registered in different units can thus be compared.
            ns[name] = r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e9;
        }
        // The usual console lines still appear while the benchmarks run.
        ConsoleReporter::ReportRuns(runs);
    }

private:
    std::map<std::string, bool> medians_;
};

// "op/track/cues" -> {"op", "track/cues"}
std::pair<std::string, std::string> split(const std::string &name) {
    // Cuts at the first slash only, so the rest keeps track and size together and can serve as a
    // row key: "cue_at/dialogue/1000" gives "cue_at" and "dialogue/1000".
    const size_t slash = name.find('/');
    if (slash == std::string::npos) return {name, ""};
    return {name.substr(0, slash), name.substr(slash + 1)};
}

// The number after the last slash, or 0 without a slash. std::stod throws if that part doesn't
// begin with a number, so benchmarks in these tables must end in their size.
double cues_of(const std::string &rest) {
    const size_t slash = rest.rfind('/');
    return slash == std::string::npos ? 0.0 : std::stod(rest.substr(slash + 1));
}

void print_tables(const std::map<std::string, double> &ns) {
    // Rows in the order the benchmarks ran for the baseline: by track, then by size.
    for (const Table &t : kTables) {
        std::vector<std::string> rows;
        for (const auto &[name, value] : ns) {
            const auto [op, rest] = split(name);
            if (op == t.baseline) rows.push_back(rest);
        }
        // Tracks go alphabetically and sizes by value; as text, 10000 would come before 9000.
        std::stable_sort(rows.begin(), rows.end(), [](const std::string &a, const std::string &b) {
            const std::string ta = a.substr(0, a.rfind('/')), tb = b.substr(0, b.rfind('/'));
            return ta != tb ? ta < tb : cues_of(a) < cues_of(b);
        });
        bool header = false;
        for (const std::string &row : rows) {
            std::vector<std::pair<const char *, double>> found;
            for (const char *op : t.ops) {
                const auto it = ns.find(std::string(op) + "/" + row);
                if (it != ns.end()) found.emplace_back(op, it->second);
            }
            // With a filter on the command line the baseline may have run alone; such a row has
            // nothing to compare.
            if (found.empty()) continue;
            // The header waits for the first row with a result, so a table whose operations didn't
            // run prints nothing at all.
            if (!header) {
                std::printf("\n%s\n| track/cues | %s ns |", t.title, t.baseline);
                for (const auto &[op, v] : found) {
                    std::printf(" %s ns | ratio |", op);
                    if (t.per_second) std::printf(" %s Mcues/s |", op);
                }
                std::printf("\n|---|---:|");
                // Each operation takes two cells, time and ratio, or three with the rate; this
                // must agree with the header above and the cells below.
                for (size_t i = 0; i < found.size(); ++i) std::printf(t.per_second ? "---:|---:|---:|" : "---:|---:|");
                std::printf("\n");
                header = true;
            }
            // The row was cut from a baseline name, so joining it again gives a key that exists.
            const double base = ns.at(std::string(t.baseline) + "/" + row);
            std::printf("| %s | %.1f |", row.c_str(), base);
            for (const auto &[op, v] : found) {
                std::printf(" %.1f | %.3g |", v, v / base);
                // Cues per nanosecond times 1000 is million cues per second: 1000 cues in 50000 ns
                // is 0.02 a nanosecond, or 20 Mcues/s.
                if (t.per_second) std::printf(" %.1f |", cues_of(row) / v * 1e3);
            }
            std::printf("\n");
        }
    }
}

// Looks for runs on `track` and pairs each with the run of the same operation and size on
// `baseline_track`. One header serves all operations of the table, since the operation is named in
// each row.
void print_across(const std::map<std::string, double> &ns) {
    for (const Across &a : kAcross) {
        bool header = false;
        for (const char *op : a.ops) {
            // The closing slash keeps a track whose name merely begins with this one from
            // matching.
            const std::string prefix = std::string(op) + "/" + a.track + "/";
            for (const auto &[name, value] : ns) {
                if (name.compare(0, prefix.size(), prefix) != 0) continue;
                const std::string cues = name.substr(prefix.size());
                const auto base = ns.find(std::string(op) + "/" + a.baseline_track + "/" + cues);
                if (base == ns.end()) continue;
                if (!header) {
                    std::printf("\n%s\n| op/cues | %s ns | %s ns | ratio |\n|---|---:|---:|---:|\n",
                                a.title, a.baseline_track, a.track);
                    header = true;
                }
                std::printf("| %s/%s | %.1f | %.1f | %.3g |\n", op, cues.c_str(), base->second, value,
                            value / base->second);
            }
        }
    }
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows from argv, so what is left is a mistake, and the
    // program stops before a long run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Collector collector;
    // Passing the collector makes it the display reporter in place of the library's default. The
    // tables must come after this call, since `ns` is filled only while the benchmarks run.
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    print_tables(collector.ns);
    print_across(collector.ns);
    bench::print_memory_table();
    return 0;
}
