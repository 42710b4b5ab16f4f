// cuemgr_stable_hash_utf8 against a bare UTF-8 to UTF-16 conversion loop (no checks, into a
// buffer large enough), the least any hash over UTF-16 units of a UTF-8 text must do, on texts
// of 16 B, 200 B and 1 MB in four scripts: named hash/<script>/<bytes> and convert/<...>.
#include <benchmark/benchmark.h>
#include <cuemgr/cuemgr.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "splitmix.h"

namespace {

enum class Script { ascii, latin1, cjk, emoji };

const char *script_name(Script s) {
    switch (s) {
    case Script::ascii: return "ascii";
    case Script::latin1: return "latin1";
    case Script::cjk: return "cjk";
    case Script::emoji: return "emoji";
    }
    return "?";
}

// Text of the script cut to at most `bytes` bytes at a character boundary: words picked at
// random (seeded), so that neither loop can learn a short repeating pattern of its branches.
const std::string &text(Script s, size_t bytes) {
    static std::map<std::pair<Script, size_t>, std::string> made;
    std::string &t = made[{s, bytes}];
    if (!t.empty()) return t;
    static const char *const kWords[][8] = {
        {"Where ", "are you going? ", "I ", "told you twice. ", "We leave at dawn, ", "- Wait! ", "- No. ", "him "},
        {"Ça ", "déjà été ", "fâché ", "Größe ", "Übermaß Ärger ", "señor ", "año mañana ", "à côté "},
        {"字幕です。", "日本語の", "字幕", "中文字幕，", "繁體與简体", "한국어 ", "자막입니다", "「はい」"},
        {"😀", "🎬🍿", "👩‍👩‍👧", "🇫🇷🇯🇵", "🎉✨", "🔥💯", "👍🏽", "❤️"},
    };
    Rng r{0x4a54u + static_cast<uint64_t>(s)};
    for (;;) {
        const std::string word = kWords[static_cast<int>(s)][r.next() % 8];
        if (t.size() + word.size() > bytes) {
            // Fill the rest character by character.
            for (size_t i = 0; i < word.size() && t.size() < bytes;) {
                size_t len = 1;
                const unsigned char b = static_cast<unsigned char>(word[i]);
                if (b >= 0xF0) len = 4;
                else if (b >= 0xE0) len = 3;
                else if (b >= 0xC0) len = 2;
                if (t.size() + len > bytes) break;
                t.append(word, i, len);
                i += len;
            }
            break;
        }
        t += word;
    }
    return t;
}

// The conversion loop: lead byte, continuation bytes, one or two units out.
size_t convert(const char *text, uint16_t *out) noexcept {
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    size_t n = 0;
    for (;;) {
        const unsigned b = *p;
        if (b < 0x80) {
            if (b == 0) break;
            out[n++] = static_cast<uint16_t>(b);
            p += 1;
        } else if (b < 0xE0) {
            out[n++] = static_cast<uint16_t>(((b & 0x1Fu) << 6) | (p[1] & 0x3Fu));
            p += 2;
        } else if (b < 0xF0) {
            out[n++] = static_cast<uint16_t>(((b & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu));
            p += 3;
        } else {
            const uint32_t cp = ((b & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
            out[n++] = static_cast<uint16_t>(0xD800u + ((cp - 0x10000u) >> 10));
            out[n++] = static_cast<uint16_t>(0xDC00u + ((cp - 0x10000u) & 0x3FFu));
            p += 4;
        }
    }
    return n;
}

void set_bytes(benchmark::State &state, const std::string &t) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(t.size()));
}

void hash(benchmark::State &state, Script s) {
    const std::string &t = text(s, static_cast<size_t>(state.range(0)));
    int32_t out = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cuemgr_stable_hash_utf8(t.c_str(), &out));
        benchmark::DoNotOptimize(out);
    }
    set_bytes(state, t);
}

void convert_loop(benchmark::State &state, Script s) {
    const std::string &t = text(s, static_cast<size_t>(state.range(0)));
    std::vector<uint16_t> units(t.size() + 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(convert(t.c_str(), units.data()));
        benchmark::ClobberMemory();
    }
    set_bytes(state, t);
}

[[maybe_unused]] const bool registered = [] {
    for (Script s : {Script::ascii, Script::latin1, Script::cjk, Script::emoji}) {
        using Fn = void (*)(benchmark::State &, Script);
        const std::pair<const char *, Fn> ops[] = {{"hash", hash}, {"convert", convert_loop}};
        for (const auto &[op, fn] : ops) {
            const std::string name = std::string(op) + "/" + script_name(s);
            benchmark::internal::Benchmark *b = benchmark::RegisterBenchmark(name.c_str(), fn, s);
            for (int64_t n : {16, 200, 1 << 20}) b->Arg(n);
            b->Unit(benchmark::kNanosecond);
        }
    }
    return true;
}();

}  // namespace
