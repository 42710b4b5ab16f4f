// Reading a TTML document with the host tool's own reader, against reading the same cues as
// SubRip with its SubRip reader, in the same run (the goal: at most three times the SubRip
// reader's time, and growing linearly with the document). The cues are generated once per
// size: one or two lines each, some in italics or with a character reference; the TTML
// document is laid out as subtitle services write it (a head of styles and regions, a <div>
// of paragraphs with clock times, a region and a style each, <br/> between lines, italics as a
// styled <span>).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "read/sidecar.h"
#include "read/ttml.h"
#include "splitmix.h"

namespace {

struct Texts {
    std::string srt, ttml;
};

std::string clock(int64_t ms, char mark) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld%c%03lld", static_cast<long long>(ms / 3600000),
                  static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60), mark,
                  static_cast<long long>(ms % 1000));
    return buf;
}

const Texts &texts(int32_t cues) {
    static std::map<int32_t, Texts> made;
    Texts &t = made[cues];
    if (!t.srt.empty()) return t;
    static const std::vector<std::string> words = {"the", "harbour", "was", "quiet", "when", "we",
        "arrived", "and", "nobody", "seemed", "to", "notice", "boats", "lights", "tomorrow", "morning"};
    Rng rng{31};
    t.ttml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<tt xmlns=\"http://www.w3.org/ns/ttml\" xmlns:tts=\"http://www.w3.org/ns/ttml#styling\"\n"
             "    xmlns:ttp=\"http://www.w3.org/ns/ttml#parameter\" ttp:frameRate=\"25\" xml:lang=\"en\">\n"
             "  <head>\n    <styling>\n      <style xml:id=\"s0\" tts:fontFamily=\"proportionalSansSerif\" "
             "tts:fontSize=\"100%\" tts:color=\"white\"/>\n    </styling>\n    <layout>\n"
             "      <region xml:id=\"bottom\" tts:origin=\"10% 80%\" tts:extent=\"80% 15%\" "
             "tts:displayAlign=\"after\" tts:textAlign=\"center\"/>\n    </layout>\n  </head>\n"
             "  <body style=\"s0\">\n    <div>\n";
    int64_t at = 0;
    for (int32_t c = 0; c < cues; ++c) {
        at += rng.range(200, 3000);
        const int64_t end = at + rng.range(1000, 6000);
        t.srt += std::to_string(c + 1) + "\n" + clock(at, ',') + " --> " + clock(end, ',') + "\n";
        t.ttml += "      <p begin=\"" + clock(at, '.') + "\" end=\"" + clock(end, '.') + "\" region=\"bottom\">";
        const int lines = rng.chance(40) ? 2 : 1;
        for (int l = 0; l < lines; ++l) {
            const bool italic = rng.chance(10);
            std::string words_of_line;
            for (int w = 0; w < 6; ++w) {
                words_of_line += rng.pick(words);
                words_of_line += w == 2 && rng.chance(5) ? " &amp; " : " ";
            }
            words_of_line.back() = '.';
            t.srt += (italic ? "<i>" + words_of_line + "</i>" : words_of_line) + "\n";
            if (l > 0) t.ttml += "<br/>";
            t.ttml += italic ? "<span tts:fontStyle=\"italic\">" + words_of_line + "</span>" : words_of_line;
        }
        t.srt += "\n";
        t.ttml += "</p>\n";
        at = end;
    }
    t.ttml += "    </div>\n  </body>\n</tt>\n";
    return t;
}

void srt_read(benchmark::State &state) {
    const int32_t cues = static_cast<int32_t>(state.range(0));
    const std::string &text = texts(cues).srt;
    for (auto _ : state) {
        tool::CueList list = tool::read_srt(text);
        if (list.size() != static_cast<size_t>(cues)) {
            state.SkipWithError("the SubRip reader lost cues");
            break;
        }
        benchmark::DoNotOptimize(&list);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void ttml_read(benchmark::State &state) {
    const int32_t cues = static_cast<int32_t>(state.range(0));
    const std::string &text = texts(cues).ttml;
    for (auto _ : state) {
        tool::TtmlDocument doc = tool::read_ttml(text);
        if (doc.cues.size() != static_cast<size_t>(cues)) {
            state.SkipWithError("the TTML reader lost cues");
            break;
        }
        benchmark::DoNotOptimize(&doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

}  // namespace

BENCHMARK(srt_read)->Name("srt_read/cues")->Arg(1500)->Arg(15000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ttml_read)->Name("ttml_read/cues")->Arg(1500)->Arg(15000)->Arg(50000)->Unit(benchmark::kMicrosecond);
