// fuzz_api's oracles and the invariants checked after every call. Included by fuzz_api.cpp
// alone, after fuzz_api_model.h.
#pragma once
#include <yyjson.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_api_model.h"

namespace {

// ------------------------------------------------------------------ oracles and invariants

bool contains(const CueModel &c, int32_t t) { return c.start <= t && t < c.end; }

// The highest-ranking cue containing t (greater score, then earlier added), over every cue or
// over the cues with a non-negative start only. `scores` holds the current cue scores.
int32_t oracle_cue_at(int32_t id, const std::vector<int32_t> &scores, int32_t t, bool non_negative_only) {
    const TrackModel &m = g_model[static_cast<size_t>(id)];
    int32_t best = -1;
    for (int32_t i = 0; i < static_cast<int32_t>(m.cues.size()); ++i) {
        const CueModel &c = m.cues[static_cast<size_t>(i)];
        // A cue holds its start but not its end: 0..1000 contains 999 and not 1000. A cue whose
        // end is at or before its start contains no time and can never win.
        if (!contains(c, t) || (non_negative_only && c.start < 0)) continue;
        // The strict comparison leaves a tie with the earlier cue: scores 5, 9, 9 give index 1.
        if (best < 0 || scores[static_cast<size_t>(i)] > scores[static_cast<size_t>(best)]) best = i;
    }
    return best;
}

// Asks the library for each score, in cue order, so that an entry's position is the cue's index in
// the model.
std::vector<int32_t> scores_of(int32_t id) {
    std::vector<int32_t> scores;
    for (int32_t i = 0; i < cue_count_of(id); ++i) scores.push_back(cuemgr_cue_char_score(id, i));
    return scores;
}

// Compares three lookups with the model at one time. `id` indexes g_model directly, so it must be
// 0..63, and `scores` needs one entry per cue of that track, since the oracle reads it unchecked.
void check_lookups(int32_t id, const std::vector<int32_t> &scores, int32_t t) {
    const TrackModel &m = g_model[static_cast<size_t>(id)];
    // cuemgr_cue_at must answer -1 until the track is finalised and leaves out cues with a
    // negative start. The linear lookup has neither limit, so it must answer while a track is
    // still being built.
    const int32_t expect = (m.finalized && !m.cues.empty()) ? oracle_cue_at(id, scores, t, true) : -1;
    REQUIRE(cuemgr_cue_at(id, t) == expect);
    REQUIRE(cuemgr_cue_at_linear(id, t) == oracle_cue_at(id, scores, t, false));
    // The next change: the smallest start or end after t of a cue the lookups can report.
    int64_t next = m.finalized ? CUEMGR_NEVER_MS : -1;
    if (m.finalized) {
        for (const CueModel &c : m.cues) {
            // A cue the lookup never reports causes no change: -100..500 doesn't even contribute
            // its end.
            if (c.start < 0 || c.end <= c.start) continue;
            // Both edges must lie strictly after t. With cues 0..1000 and 500..800 at t = 500, the
            // start at 500 is passed over and the result is 800.
            if (c.start > t) next = std::min<int64_t>(next, c.start);
            if (c.end > t) next = std::min<int64_t>(next, c.end);
        }
    }
    REQUIRE(cuemgr_next_change_ms(id, t) == next);
}

// Null passes. Outside the valid mode the generators put raw bytes into texts, so encoding is then
// not judged.
void check_text_out(const char *s) {
    if (s != nullptr && g_valid_mode) REQUIRE(is_valid_utf8(s));
}

// Whether the summary must print: every string it carries is valid UTF-8.
bool summary_printable() {
    for (int32_t i = 0; i < cuemgr_collection_count(); ++i) {
        const int32_t id = cuemgr_collection_at(i);
        // The file hash needs no test here, because check_invariants holds it to decimal digits.
        if (!is_valid_utf8(cuemgr_parent_file_hash(id)) || !is_valid_utf8(cuemgr_language1(id)) ||
            !is_valid_utf8(cuemgr_language2(id)))
            return false;
    }
    return true;
}

// Compares the summary field by field with the getters. "{}" is accepted only while some carried
// string is not valid UTF-8.
void check_json(const char *json) {
    REQUIRE(json != nullptr);
    if (std::strcmp(json, "{}") == 0) {
        REQUIRE(!summary_printable());
        return;
    }
    REQUIRE(is_valid_utf8(json));
    yyjson_doc *doc = yyjson_read(json, std::strlen(json), 0);
    REQUIRE(doc != nullptr);
    yyjson_val *root = yyjson_doc_get_root(doc);
    // The exact sizes, 4 here and 8 per item, make an added or dropped key fail, so a new summary
    // field needs these numbers changed too.
    REQUIRE(yyjson_obj_size(root) == 4);
    REQUIRE(yyjson_get_sint(yyjson_obj_get(root, "collection_count")) == cuemgr_collection_count());
    REQUIRE(yyjson_get_sint(yyjson_obj_get(root, "primary")) == cuemgr_primary());
    REQUIRE(yyjson_get_sint(yyjson_obj_get(root, "secondary")) == cuemgr_secondary());
    yyjson_val *items = yyjson_obj_get(root, "items");
    REQUIRE(yyjson_arr_size(items) == static_cast<size_t>(cuemgr_collection_count()));
    for (size_t i = 0; i < yyjson_arr_size(items); ++i) {
        yyjson_val *item = yyjson_arr_get(items, i);
        // Items must come in collection order, as position i is matched with
        // cuemgr_collection_at(i).
        const int32_t id = cuemgr_collection_at(static_cast<int32_t>(i));
        REQUIRE(yyjson_obj_size(item) == 8);
        REQUIRE(yyjson_get_sint(yyjson_obj_get(item, "id")) == id);
        REQUIRE(yyjson_get_sint(yyjson_obj_get(item, "index")) == cuemgr_index(id));
        REQUIRE(std::strcmp(yyjson_get_str(yyjson_obj_get(item, "file_hash")), cuemgr_file_hash(id)) == 0);
        REQUIRE(std::strcmp(yyjson_get_str(yyjson_obj_get(item, "parent")), cuemgr_parent_file_hash(id)) == 0);
        REQUIRE(yyjson_get_sint(yyjson_obj_get(item, "cues")) == cue_count_of(id));
        REQUIRE(std::strcmp(yyjson_get_str(yyjson_obj_get(item, "lang1")), cuemgr_language1(id)) == 0);
        REQUIRE(std::strcmp(yyjson_get_str(yyjson_obj_get(item, "lang2")), cuemgr_language2(id)) == 0);
        REQUIRE(yyjson_get_sint(yyjson_obj_get(item, "delay_ms")) == cuemgr_delay_ms(id));
    }
    // Freed last, since the values and strings read above belong to the document.
    yyjson_doc_free(doc);
}

// Expects g_model, g_current and g_steps to reflect the call just made already. The error text is
// judged before the other library calls below.
void check_invariants() {
    const char *err = cuemgr_last_error();
    REQUIRE(err != nullptr && strnlen(err, 512) < 512);
    bool known = false;
    // A message newly added to the library must also be added to kMessages, or this check aborts.
    for (const char *m : kMessages) known = known || std::strcmp(err, m) == 0;
    REQUIRE(known);

    // The collection: live finalised tracks, each once, with distinct Index numbers.
    const int32_t n = cuemgr_collection_count();
    REQUIRE(n >= 0 && n <= 64);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t id = cuemgr_collection_at(i);
        // The range check has to precede the next line, which uses id as an index.
        REQUIRE(id >= 0 && id < 64);
        REQUIRE(g_model[static_cast<size_t>(id)].in_use && g_model[static_cast<size_t>(id)].finalized);
        REQUIRE(cuemgr_index(id) >= 0);
        for (int32_t j = 0; j < i; ++j) {
            REQUIRE(cuemgr_collection_at(j) != id);
            REQUIRE(cuemgr_index(cuemgr_collection_at(j)) != cuemgr_index(id));
        }
    }
    REQUIRE(cuemgr_collection_at(-1) == -1 && cuemgr_collection_at(n) == -1);
    // A negative selection means none. A selected track must be in use but, unlike a collection
    // member, need not be finalised.
    for (int32_t sel : {cuemgr_primary(), cuemgr_secondary()})
        REQUIRE(sel < 0 || (sel < 64 && g_model[static_cast<size_t>(sel)].in_use));

    const int32_t active = cuemgr_active_count();
    REQUIRE(active >= 0 && active <= 256);
    REQUIRE(cuemgr_active_index(-1) == -1 && cuemgr_active_index(active) == -1);
    const int32_t parts = cuemgr_clean_part_count();
    REQUIRE(parts >= 0 && parts <= 64);
    for (int32_t i = 0; i < parts; ++i) REQUIRE(cuemgr_clean_part(i) != nullptr);
    const int32_t warnings = cuemgr_warning_count();
    REQUIRE(warnings >= 0 && warnings <= 64);
    for (int32_t i = 0; i < warnings; ++i) {
        REQUIRE(cuemgr_warning(i) != nullptr);
        check_text_out(cuemgr_warning(i));
    }

    // Every slot agrees with the model.
    for (int32_t id = 0; id < 64; ++id) {
        const TrackModel &m = g_model[static_cast<size_t>(id)];
        // A non-null parent marks a slot in use; free slots are skipped before the string reads
        // below.
        REQUIRE((cuemgr_parent_file_hash(id) != nullptr) == m.in_use);
        if (!m.in_use) continue;
        REQUIRE(m.parent == cuemgr_parent_file_hash(id));
        REQUIRE(cuemgr_delay_ms(id) == m.delay);
        const char *fh = cuemgr_file_hash(id);
        // Ten digits are enough for INT32_MAX, 2147483647. Bounding the length first also
        // guarantees that the digit loop ends.
        REQUIRE(strnlen(fh, 32) <= 10);
        for (const char *p = fh; *p; ++p) REQUIRE(*p >= '0' && *p <= '9');
        // Once finalised, the number is no longer compared with the model's.
        if (!m.finalized) REQUIRE(cuemgr_index(id) == m.index);
        REQUIRE(strnlen(cuemgr_language1(id), 16) <= 15 && strnlen(cuemgr_language2(id), 16) <= 15);
        check_text_out(cuemgr_encoding(id));
        check_text_out(cuemgr_language1(id));
        check_text_out(cuemgr_language2(id));
    }

    // The track the call named: cue fields, and both lookups against the oracle at the edges
    // of its first cues.
    if (g_current < 0 || g_current >= 64 || !g_model[static_cast<size_t>(g_current)].in_use) return;
    const int32_t id = g_current;
    const TrackModel &m = g_model[static_cast<size_t>(id)];
    const int32_t cues = static_cast<int32_t>(m.cues.size());
    // The index just past the last cue must read as 0, also on a track without cues.
    REQUIRE(cuemgr_cue_start_ms(id, cues) == 0 && cuemgr_cue_line_count(id, -1) == 0);
    for (int32_t c = 0; c < cues; ++c) {
        const CueModel &cm = m.cues[static_cast<size_t>(c)];
        REQUIRE(cuemgr_cue_start_ms(id, c) == cm.start && cuemgr_cue_end_ms(id, c) == cm.end);
        REQUIRE(cuemgr_cue_consumed(id, c) == cm.consumed);
        const int32_t lines = cuemgr_cue_line_count(id, c);
        REQUIRE(lines >= 0);
        // Only the first 8 lines are read, but the null check after the loop uses the full count.
        for (int32_t l = 0; l < lines && l < 8; ++l) {
            REQUIRE(cuemgr_cue_line(id, c, l) != nullptr);
            check_text_out(cuemgr_cue_line(id, c, l));
        }
        REQUIRE(cuemgr_cue_line(id, c, lines) == nullptr);
        // `scored` is set even by a finalisation that failed later, so -1 is required only before
        // the first scoring.
        if (!m.scored) REQUIRE(cuemgr_cue_char_score(id, c) == -1);
    }
    // Both lookups at the edges of a few cues, a different few after each call.
    const std::vector<int32_t> scores = scores_of(id);
    for (int32_t k = 0; k < std::min<int32_t>(cues, 4); ++k) {
        // The window moves by four cues per call and wraps: with 10 cues, step 1 checks 4 to 7 and
        // step 2 checks 8, 9, 0, 1. Without cues the loop doesn't run, so the modulo never divides
        // by zero.
        const CueModel &cm = m.cues[static_cast<size_t>((g_steps * 4 + k) % cues)];
        check_lookups(id, scores, cm.start);
        check_lookups(id, scores, cm.end);
        // The last time inside the cue. Unsigned subtraction makes an end of INT32_MIN wrap to
        // INT32_MAX instead of overflowing a signed value.
        check_lookups(id, scores, static_cast<int32_t>(static_cast<uint32_t>(cm.end) - 1u));
    }
}

}  // namespace
