// Loading a track: the synthetic tracks' cues, one or two lines each, added by cuemgr_add_cue
// and cuemgr_add_cue_line per cue and line, against one cuemgr_add_cues call and one
// cuemgr_add_cues_utf16 call with the same lines as UTF-16. The lines are eight phrases in
// turn, or (the *_varied rows) lines of every length up to 42 characters in random order, as
// a subtitle file has them. Every iteration loads a new track; creating and destroying it is
// not timed.
#include <benchmark/benchmark.h>
#include <cuemgr/cuemgr.h>

#include <string>
#include <vector>

#include "bench_tracks.h"
#include "splitmix.h"
#include "utf8_encode.h"

namespace {

using bench::Kind;

constexpr const char *kPhrases[] = {
    "Where are you going?", "I told you already, twice.", "- Wait!", "- No.",
    "\xC3\x87" "a d\xC3\xA9j\xC3\xA0 \xC3\xA9t\xC3\xA9", "\xE5\xAD\x97\xE5\xB9\x95\xE3\x81\xA7\xE3\x81\x99",
    "We leave at dawn", "Hmm",
};

// The same phrases as UTF-16.
constexpr const char16_t *kWidePhrases[] = {
    u"Where are you going?", u"I told you already, twice.", u"- Wait!", u"- No.",
    u"\u00C7a d\u00E9j\u00E0 \u00E9t\u00E9", u"\u5B57\u5E55\u3067\u3059",
    u"We leave at dawn", u"Hmm",
};

// The cues of a track with their lines: one line for even cues, two for odd ones; the lines
// also as UTF-16 units one after another with their lengths.
struct Lines {
    std::vector<int32_t> counts;
    std::vector<const char *> lines;
    std::vector<uint16_t> units;
    std::vector<int32_t> lengths;
    std::vector<std::string> owned;  // the varied lines' texts
};

// Lines of 1 to 42 characters, words of lowercase letters, one line in eight with an accented
// letter: 256 of them, picked at random (seeded) so that no loop can learn their order.
const std::vector<std::u16string> &varied_phrases() {
    static const std::vector<std::u16string> phrases = [] {
        std::vector<std::u16string> out;
        Rng r{0x10adu};
        for (int i = 0; i < 256; ++i) {
            std::u16string line;
            const int32_t length = r.range(1, 42);
            while (static_cast<int32_t>(line.size()) < length) {
                if (!line.empty()) line += u' ';
                for (int32_t k = r.range(1, 9); k > 0 && static_cast<int32_t>(line.size()) < length; --k)
                    line += static_cast<char16_t>(u'a' + r.range(0, 25));
            }
            if (i % 8 == 7) line[static_cast<size_t>(r.range(0, length - 1))] = u'\u00E9';
            out.push_back(line);
        }
        return out;
    }();
    return phrases;
}

// The varied lines hold no surrogates, so each unit is a code point.
std::string utf8_of(const std::u16string &units) {
    std::string out;
    for (char16_t u : units) append_utf8(out, u);
    return out;
}

Lines lines_for(const bench::Track &t, bool varied) {
    Lines out;
    Rng r{0x11e5u};
    for (int32_t i = 0; i < t.cue_count; ++i) {
        const int32_t n = 1 + i % 2;
        out.counts.push_back(n);
        for (int32_t k = 0; k < n; ++k) {
            const size_t phrase = static_cast<size_t>(i * 3 + k) % 8;
            const std::u16string wide = varied ? r.pick(varied_phrases()) : std::u16string(kWidePhrases[phrase]);
            if (varied) out.owned.push_back(utf8_of(wide));
            else out.lines.push_back(kPhrases[phrase]);
            out.units.insert(out.units.end(), wide.begin(), wide.end());
            out.lengths.push_back(static_cast<int32_t>(wide.size()));
        }
    }
    for (const std::string &line : out.owned) out.lines.push_back(line.c_str());
    return out;
}

template <bool Varied, class Load>
void load(benchmark::State &state, Kind kind, Load fill) {
    const bench::Track &t = bench::track(kind, static_cast<int32_t>(state.range(0)));
    const Lines l = lines_for(t, Varied);
    for (auto _ : state) {
        state.PauseTiming();
        const int32_t id = cuemgr_create("load.mkv", 0, 0, 0, 0, nullptr);
        state.ResumeTiming();
        if (!fill(id, t, l)) state.SkipWithError(cuemgr_last_error());
        state.PauseTiming();
        cuemgr_destroy(id);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * t.cue_count);
}

template <bool Varied>
void load_one(benchmark::State &state, Kind kind) {
    load<Varied>(state, kind, [](int32_t id, const bench::Track &t, const Lines &l) {
        size_t line = 0;
        for (int32_t i = 0; i < t.cue_count; ++i) {
            const int32_t cue = cuemgr_add_cue(id, t.starts[static_cast<size_t>(i)], t.ends[static_cast<size_t>(i)]);
            if (cue < 0) return false;
            for (int32_t k = 0; k < l.counts[static_cast<size_t>(i)]; ++k)
                if (cuemgr_add_cue_line(id, cue, l.lines[line++]) != 0) return false;
        }
        return true;
    });
}

template <bool Varied>
void load_bulk(benchmark::State &state, Kind kind) {
    load<Varied>(state, kind, [](int32_t id, const bench::Track &t, const Lines &l) {
        return cuemgr_add_cues(id, t.cue_count, t.starts.data(), t.ends.data(), l.counts.data(), l.lines.data()) == 0;
    });
}

template <bool Varied>
void load_bulk_utf16(benchmark::State &state, Kind kind) {
    load<Varied>(state, kind, [](int32_t id, const bench::Track &t, const Lines &l) {
        return cuemgr_add_cues_utf16(id, t.cue_count, t.starts.data(), t.ends.data(), l.counts.data(),
                                     l.units.data(), l.lengths.data()) == 0;
    });
}

[[maybe_unused]] const bool registered = [] {
    bench::add_per_kind("load_one", load_one<false>, bench::kFinalizeKinds);
    bench::add_per_kind("load_bulk", load_bulk<false>, bench::kFinalizeKinds);
    bench::add_per_kind("load_bulk_utf16", load_bulk_utf16<false>, bench::kFinalizeKinds);
    bench::add_per_kind("load_one_varied", load_one<true>, bench::kFinalizeKinds);
    bench::add_per_kind("load_bulk_varied", load_bulk<true>, bench::kFinalizeKinds);
    bench::add_per_kind("load_bulk_utf16_varied", load_bulk_utf16<true>, bench::kFinalizeKinds);
    return true;
}();

}  // namespace
