// Reading a legacy text file of 1,500 cues without a byte order mark: converting it from the
// encoding named with --encoding, against guessing it (uchardet, then every candidate code page
// tried on the non-ASCII lines and ranked by CLD2's verdict and the letters), on the same bytes
// in the same run. The difference is what the guess adds. The text is the tests' sentences in
// each language, written with iconv.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdio>
#include <string>

#include "host/detector.h"
#include "host/language_tags.h"
#include "legacy_texts.h"
#include "read/encoding_guess.h"
#include "read/text_encoding.h"

namespace {

constexpr int kCues = 1500;

std::string encoded(const std::string &utf8, const char *to) {
    iconv_t cd = iconv_open(to, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return "";
    std::string out(utf8.size() * 4 + 16, '\0');
    char *in = const_cast<char *>(utf8.data()), *dst = out.data();
    size_t in_left = utf8.size(), out_left = out.size();
    const size_t rc = iconv(cd, &in, &in_left, &dst, &out_left);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1)) return "";
    out.resize(out.size() - out_left);
    return out;
}

// 1,500 SubRip cues cycling through the language's sentences, in `encoding`.
std::string legacy_file(const tooltest::LegacyLanguage &language, const char *encoding) {
    std::string srt;
    for (int c = 0; c < kCues; ++c) {
        const int s = 10 + 3 * c;
        char times[64];
        std::snprintf(times, sizeof times, "%02d:%02d:%02d,000 --> %02d:%02d:%02d,500\n", s / 3600, s / 60 % 60,
                      s % 60, s / 3600, s / 60 % 60, s % 60);
        srt += std::to_string(c + 1) + "\n" + times + language.lines[static_cast<size_t>(c) % language.lines.size()] +
               "\n\n";
    }
    return encoded(srt, encoding);
}

void decode(benchmark::State &state, const tooltest::LegacyLanguage *language, const char *encoding, bool named) {
    tool::set_language_hooks({tool::cld2_verdict, tool::language_from_tag});
    const std::string bytes = legacy_file(*language, encoding);
    if (bytes.empty()) {
        state.SkipWithError("iconv cannot write the text");
        return;
    }
    for (auto _ : state) {
        const tool::DecodedText text = tool::decode_text(bytes, named ? encoding : "");
        benchmark::DoNotOptimize(text.text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

const bool kRegistered = [] {
    for (const char *code : {"pl", "ru", "el", "he", "ja", "zh"}) {
        for (const tooltest::LegacyLanguage &l : tooltest::legacy_languages()) {
            if (std::string(l.code) != code) continue;
            const char *encoding = l.encodings.front();
            const std::string track = std::string(code) + "-" + encoding + "/" + std::to_string(kCues);
            for (bool named : {true, false}) {
                benchmark::RegisterBenchmark(((named ? "decode_named/" : "decode_guessed/") + track).c_str(), decode, &l,
                                             encoding, named)
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
    return true;
}();

}  // namespace
