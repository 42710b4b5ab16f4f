// Cleaning of crafted lines: a line of opening braces that never close against a line of the
// same size made of closed blocks "{a}". Each opening brace of the first line is plain text;
// finding that must not cost a search to the end of the line per brace, so both lines clean in
// time linear in their length and within a small factor of each other.
#include <benchmark/benchmark.h>
#include <cuemgr/cuemgr.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// `bytes` bytes of the repeated `unit`.
std::string repeated(const char *unit, size_t bytes) {
    std::string line;
    line.reserve(bytes);
    const std::string u(unit);
    while (line.size() + u.size() <= bytes) line += u;
    return line;
}

void clean_line(benchmark::State &state, const char *unit) {
    const std::string line = repeated(unit, static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        if (cuemgr_clean_line(line.c_str()) != 0) {
            std::fprintf(stderr, "cleaning failed: %s\n", cuemgr_last_error());
            std::exit(1);
        }
        benchmark::DoNotOptimize(cuemgr_clean_part(0));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Named clean_line/<line>/<bytes>, so the closing table sets the unclosed line against the
// closed one of the same size.
[[maybe_unused]] const bool registered = [] {
    const struct {
        const char *name;
        const char *unit;
    } lines[] = {{"clean_line/closed", "{a}"}, {"clean_line/unclosed", "{"}};
    for (const auto &l : lines) {
        benchmark::RegisterBenchmark(l.name, clean_line, l.unit)
            ->Arg(1 << 16)
            ->Arg(1 << 18)
            ->Arg(1 << 20)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

}  // namespace
