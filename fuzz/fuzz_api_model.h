// fuzz_api's model of the library and its input decoding: what the calls built so far must
// have made of each slot, the generators of ids, times and texts, and the callbacks whose
// answers come from the input. Included by fuzz_api.cpp alone.
#pragma once
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cuemgr/cuemgr.h"
#include "fuzz_check.h"
#include "../tests/support/align_brute.h"

namespace {

FuzzedDataProvider *g_in = nullptr;
bool g_valid_mode = false;

struct CueModel {
    int32_t start, end;
    int32_t consumed = 0;
};

struct TrackModel {
    bool in_use = false;
    bool finalized = false;
    bool scored = false;  // a finalisation ran, even one that failed later on
    std::string parent;
    int32_t index = 0;
    int32_t delay = 0;
    std::vector<CueModel> cues;
    bool aligned = false;  // holds an alignment result
    // With a result: the reference's coverage when it was made and its score_after, which the
    // applied times must give again.
    std::vector<brute::Span> aligned_ref;
    double score_after = 0.0;
};

std::array<TrackModel, 64> g_model;
bool g_detector = false, g_translator = false, g_backend = false;
int32_t g_current = -1;  // the track the last call named, checked after the call
int32_t g_steps = 0;     // calls made so far in this input

const char *const kMessages[] = {"", "no such id", "detect no languages", "no detector",
    "duplicate", "parent_file_hash required", "already finalized", "bad cue", "not finalized",
    "hash", "hash utf8", "hash index", "null", "no download backend", "oom", "too many handles",
    "collection full", "aligned to itself", "bad options", "bad range", "empty", "no alignment",
    "bad count", "bad span"};

// ------------------------------------------------------------------ generators

const char *const kSnippets[] = {"Hello", "{\\i1}Hi{\\i0}", "A\\NB", "{unclosed", "}", "\\n",
    "   \t", "", "pgssub", ".ass", "srt", "\xC3\xA9t\xC3\xA9", "\xE4\xB8\xAD\xE6\x96\x87",
    "\xF0\x9F\x98\x80", "x\\N\\N{a}{b}", "\r\n", "line\nbreak"};

// One byte of a text: ASCII as it is; above it, in the valid mode, a whole character.
void append_byte(std::string &s, unsigned char b) {
    if (!g_valid_mode || b < 0x80) {
        s += static_cast<char>(b);
        return;
    }
    static const char *const wide[] = {"\xC3\xA9", "\xD0\x96", "\xE4\xB8\xAD", "\xEF\xBF\xBF",
                                       "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF"};
    s += wide[b % 6];
}

std::string gen_string() {
    std::string s;
    switch (g_in->ConsumeIntegralInRange<int>(0, 5)) {
    case 0: return "";
    case 1: return kSnippets[g_in->ConsumeIntegralInRange<size_t>(0, std::size(kSnippets) - 1)];
    case 2: {  // a long text, past the hash's stack buffer and the name buffers
        const std::string unit = kSnippets[g_in->ConsumeIntegralInRange<size_t>(1, 5)];
        const size_t n = g_in->ConsumeIntegralInRange<size_t>(50, 700);
        for (size_t i = 0; i < n; ++i) s += unit;
        return s;
    }
    default: {
        const size_t n = g_in->ConsumeIntegralInRange<size_t>(0, 24);
        for (size_t i = 0; i < n && g_in->remaining_bytes() > 0; ++i)
            append_byte(s, g_in->ConsumeIntegral<unsigned char>());
        // Texts end at their first NUL, as the library sees them.
        return s.substr(0, std::strlen(s.c_str()));
    }
    }
}

// A text argument: null now and then.
// A text argument: null now and then, and now and then a text the library handed out, passed
// back in as it is (`owned`; `s` holds a copy for the expectations).
struct Text {
    bool null;
    std::string s;
    const char *owned = nullptr;
    const char *c_str() const { return null ? nullptr : owned != nullptr ? owned : s.c_str(); }
};

// One of the texts the library holds: a cleaned part, a warning, a line, name, parent or
// encoding of the current track, the summary or an encoding name. Null when there is none,
// and after the first one of a call: a second could replace the first (a new summary, a
// rebuilt name) before the call is made.
bool g_owned_given = false;
const char *owned_text() {
    if (g_owned_given) return nullptr;
    g_owned_given = true;
    const int32_t id = g_current;
    switch (g_in->ConsumeIntegralInRange<int>(0, 7)) {
    case 0: return cuemgr_clean_part(g_in->ConsumeIntegralInRange<int32_t>(0, 3));
    case 1: return cuemgr_warning(0);
    case 2: return cuemgr_cue_line(id, g_in->ConsumeIntegralInRange<int32_t>(0, 3), 0);
    case 3: return cuemgr_parent_file_hash(id);
    case 4: return cuemgr_encoding(id);
    case 5: return cuemgr_display_name(id);
    case 6: return cuemgr_result_json();
    default: return cuemgr_codepage(g_in->ConsumeIntegralInRange<int32_t>(0, 139));
    }
}

Text gen_text() {
    const int kind = g_in->ConsumeIntegralInRange<int>(0, 11);
    if (kind == 0) return {true, std::string()};
    if (kind == 1) {
        if (const char *owned = owned_text()) return {false, owned, owned};
    }
    return {false, gen_string()};
}

std::vector<int32_t> live_ids() {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < 64; ++i)
        if (g_model[static_cast<size_t>(i)].in_use) ids.push_back(i);
    return ids;
}

int32_t gen_id() {
    switch (g_in->ConsumeIntegralInRange<int>(0, 9)) {
    case 0: return -1;
    case 1: return 64;
    case 2: return INT32_MIN;
    case 3: return INT32_MAX;
    case 4: return g_in->ConsumeIntegralInRange<int32_t>(0, 63);  // live or free
    default: {
        const std::vector<int32_t> ids = live_ids();
        if (ids.empty()) return g_in->ConsumeIntegralInRange<int32_t>(-2, 65);
        return ids[g_in->ConsumeIntegralInRange<size_t>(0, ids.size() - 1)];
    }
    }
}

int32_t gen_time() {
    switch (g_in->ConsumeIntegralInRange<int>(0, 7)) {
    case 0: return INT32_MIN;
    case 1: return INT32_MAX;
    case 2: return -1;
    case 3: return 0;
    case 4: return g_in->ConsumeIntegral<int32_t>();
    default: return g_in->ConsumeIntegralInRange<int32_t>(-200, 6000);
    }
}

int32_t cue_count_of(int32_t id) {
    return (id >= 0 && id < 64 && g_model[static_cast<size_t>(id)].in_use)
               ? static_cast<int32_t>(g_model[static_cast<size_t>(id)].cues.size())
               : 0;
}

int32_t gen_cue(int32_t id) {
    const int32_t n = cue_count_of(id);
    switch (g_in->ConsumeIntegralInRange<int>(0, 6)) {
    case 0: return -1;
    case 1: return n;
    case 2: return INT32_MIN;
    case 3: return INT32_MAX;
    default: return n > 0 ? g_in->ConsumeIntegralInRange<int32_t>(0, n - 1) : 0;
    }
}

int32_t gen_int() {
    switch (g_in->ConsumeIntegralInRange<int>(0, 4)) {
    case 0: return INT32_MIN;
    case 1: return INT32_MAX;
    case 2: return 0;
    default: return g_in->ConsumeIntegralInRange<int32_t>(-10, 10);
    }
}

// ------------------------------------------------------------------ callbacks

std::string g_detect_answer;
// Calls back into the library from inside the detector and the translator, as a host may
// (fuzz_api.cpp).
void detector_side_call();
void translator_side_call();

const char *detector(void *ctx, const char *text) {
    REQUIRE(ctx == &g_detect_answer);
    REQUIRE(text != nullptr);
    if (g_valid_mode) REQUIRE(is_valid_utf8(text));
    detector_side_call();
    static const char *const codes[] = {"en", "fr", "zh", "EN", "eng", "de", "xx"};
    switch (g_in->ConsumeIntegralInRange<int>(0, 6)) {
    case 0: return nullptr;
    case 1: return "";
    case 2: g_detect_answer = "aaaaaaaaaaaaaaaa\xC3\xA9" "bbbbbbbb"; break;  // cut at 15 bytes
    case 3: g_detect_answer = gen_string(); break;
    default: g_detect_answer = codes[g_in->ConsumeIntegralInRange<size_t>(0, 6)]; break;
    }
    return g_detect_answer.c_str();
}

// Two answers alive at once: a display name may ask twice before copying either.
std::array<std::string, 2> g_translations;
int g_translation_slot = 0;
const char *translator(void *ctx, const char *english) {
    REQUIRE(ctx == &g_translations);
    REQUIRE(english != nullptr && is_valid_utf8(english));
    translator_side_call();
    if (g_in->ConsumeIntegralInRange<int>(0, 3) == 0) return nullptr;
    std::string &answer = g_translations[static_cast<size_t>(g_translation_slot ^= 1)];
    answer = gen_string();
    return answer.c_str();
}

int32_t g_backend_result = 0;
void *g_backend_seen[3];
int32_t backend(void *ctx, void *first, void *second, void *third) {
    REQUIRE(ctx == &g_backend_result);
    REQUIRE(second != nullptr && third != nullptr);
    g_backend_seen[0] = first;
    g_backend_seen[1] = second;
    g_backend_seen[2] = third;
    return g_backend_result;
}

}  // namespace
