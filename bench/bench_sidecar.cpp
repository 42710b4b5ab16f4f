// Reading a large SubRip file with the host tool's own reader, against one pass that only
// finds the ends of its lines (the least any reader of the text must do), on the same text in
// the same run. The text is generated: numbered blocks of one or two lines, some in italics or
// with a character reference, about 100 bytes a cue.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "read/sidecar.h"
#include "splitmix.h"

namespace {

constexpr int32_t kCues = 200000;

void append_time(std::string &out, int64_t ms) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld,%03lld", static_cast<long long>(ms / 3600000),
                  static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                  static_cast<long long>(ms % 1000));
    out += buf;
}

const std::string &srt_text(int32_t cues) {
    static std::string text;
    if (!text.empty()) return text;
    static const std::vector<std::string> words = {"the", "harbour", "was", "quiet", "when", "we",
        "arrived", "and", "nobody", "seemed", "to", "notice", "boats", "lights", "tomorrow", "morning"};
    Rng rng{12};
    int64_t t = 0;
    for (int32_t c = 0; c < cues; ++c) {
        t += rng.range(200, 3000);
        const int64_t end = t + rng.range(1000, 6000);
        text += std::to_string(c + 1) + "\n";
        append_time(text, t);
        text += " --> ";
        append_time(text, end);
        text += "\n";
        const int lines = rng.chance(40) ? 2 : 1;
        for (int l = 0; l < lines; ++l) {
            const bool italic = rng.chance(10);
            std::string line = italic ? "<i>" : "";
            for (int w = 0; w < 6; ++w) {
                line += rng.pick(words);
                line += w == 2 && rng.chance(5) ? " &amp; " : " ";
            }
            line.back() = '.';
            if (italic) line += "</i>";
            text += line + "\n";
        }
        text += "\n";
        t = end;
    }
    return text;
}

void line_count(benchmark::State &state) {
    const std::string &text = srt_text(kCues);
    for (auto _ : state) {
        size_t lines = 0;
        const char *p = text.data();
        const char *end = p + text.size();
        while ((p = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr) {
            ++lines;
            ++p;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void srt_read(benchmark::State &state) {
    const std::string &text = srt_text(kCues);
    for (auto _ : state) {
        tool::CueList cues = tool::read_srt(text);
        if (cues.size() != static_cast<size_t>(kCues)) {
            state.SkipWithError("the reader lost cues");
            break;
        }
        benchmark::DoNotOptimize(&cues);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

}  // namespace

BENCHMARK(line_count)->Name("line_count/srt/200000")->Unit(benchmark::kMillisecond);
BENCHMARK(srt_read)->Name("srt_read/srt/200000")->Unit(benchmark::kMillisecond);
