// The whole exported API driven by the input: every byte chooses a call, its ids (live ones,
// free slots, -1, 64, the 32-bit extremes), its texts (null, empty, styled, long, invalid
// UTF-8) and its times, and the answers of a detector, a translator and a download backend.
// A model kept here predicts every result that follows from the calls alone, and after every
// call the invariants of the library are checked against it and against brute-force oracles.
//
// The first input byte chooses the text mode: in the valid mode every text handed in, the
// callbacks' answers included, is valid UTF-8, and then every text handed out must be too and
// the JSON summary must never fail.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../tests/support/align_brute.h"
#include "../tests/support/utf8_encode.h"
#include "cuemgr/cuemgr.h"
#include "engine/align/align_search.h"
#include "engine/text/text_cut.h"
#include "fuzz_api_checks.h"
#include "fuzz_api_model.h"
#include "fuzz_check.h"

namespace {

// ------------------------------------------------------------------ the calls

void expect_error(const char *message) { REQUIRE(std::strcmp(cuemgr_last_error(), message) == 0); }

// The range test comes first, so that ids such as -1, 64 or the 32-bit extremes never index
// g_model. What the model says, not the library, decides whether an id counts as live.
bool live(int32_t id) { return id >= 0 && id < 64 && g_model[static_cast<size_t>(id)].in_use; }
// Checks nothing itself: a negative id would turn into a huge index. Callers test live(id) first,
// or count from 0 up to 63 themselves.
TrackModel &model(int32_t id) { return g_model[static_cast<size_t>(id)]; }

// Goes with cuemgr_clear(): wherever the library drops its tracks, the model has to drop them in
// the same breath, or the next live() would predict tracks that are gone.
void reset_model() {
    for (TrackModel &m : g_model) m = TrackModel{};
}

// Creates a track and predicts the id. A null or empty parent is refused with -5 before the table
// is looked at, so that error also wins when every slot is taken; a full table gives -6. Neither
// failure touches the model or g_current.
void do_create(const Text &parent, int32_t index, int32_t delay, const Text &ext) {
    const int32_t id = cuemgr_create(parent.c_str(), index, delay, gen_int(), gen_int(), ext.c_str());
    if (parent.null || parent.s.empty()) {
        REQUIRE(id == -5);
        expect_error("parent_file_hash required");
        return;
    }
    // The library must hand out the lowest free slot: with 0, 1 and 3 in use the new id is 2. With
    // 64 slots in use the loop stops at 64 without reading past the model.
    int32_t expect = 0;
    while (expect < 64 && model(expect).in_use) ++expect;
    if (expect == 64) {
        REQUIRE(id == -6);
        expect_error("too many handles");
        return;
    }
    REQUIRE(id == expect);
    expect_error("");
    // The slot's entry is replaced as a whole, so no cue or flag of a track that used the id
    // before can reach the new one.
    model(id) = TrackModel{true, false, false, parent.s, index, delay, {}};
    // A new track keeps its index as given, even a negative one; do_finalize is where it turns
    // non-negative. The file hash is an empty string, whereas an encoding not yet set is null.
    REQUIRE(cuemgr_index(id) == index && cuemgr_file_hash(id)[0] == '\0');
    REQUIRE(cuemgr_encoding(id) == nullptr && cuemgr_language1(id)[0] == '\0');
    g_current = id;
}

// The return value doubles as the new cue's index, so it is compared with the model's cue count
// before the push. Liveness has to be tested before the finalized flag, because model(id) may not
// be read for a dead id.
void do_add_cue(int32_t id, int32_t start, int32_t end) {
    const int32_t rc = cuemgr_add_cue(id, start, end);
    if (!live(id)) {
        REQUIRE(rc == -1);
        expect_error("no such id");
    } else if (model(id).finalized) {
        REQUIRE(rc == -5);
        expect_error("already finalized");
    } else {
        REQUIRE(rc == static_cast<int32_t>(model(id).cues.size()));
        expect_error("");
        // The times are kept as they come, also negative ones or an end before the start. The
        // later checks (contains, has_coverage, the coverage of an alignment) decide what such a
        // cue counts for.
        model(id).cues.push_back({start, end});
    }
}

// The UTF-8 a UTF-16 line is stored as, decoded here unit by unit: a pair of surrogates is
// one character, any other surrogate U+FFFD, and U+0000 ends the line.
std::string utf8_of(const std::u16string &units) {
    std::string out;
    auto put = [&out](uint32_t cp) { append_utf8(out, cp); };
    for (size_t i = 0; i < units.size(); ++i) {
        const uint32_t u = units[i];
        if (u == 0) break;
        const bool high = u >= 0xD800 && u <= 0xDBFF, low = u >= 0xDC00 && u <= 0xDFFF;
        // The bound is tested before units[i + 1] is read, so a high surrogate at the very end
        // counts as alone. For D83D DE00 the sum is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            put(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00u));
            // Skips the low half just used; otherwise the next round would see it alone and add a
            // U+FFFD after the character.
            ++i;
        } else {
            put(high || low ? 0xFFFD : u);
        }
    }
    return out;
}

// Adds the cues in one bulk call; each cue's lines are the next counts[i] texts. With `wide`,
// the call is the UTF-16 one with those lines (a null Text is a NULL line), and `texts` holds
// what each must be stored as.
void do_add_cues(int32_t id, const std::vector<int32_t> &starts, const std::vector<int32_t> &ends,
                 const std::vector<int32_t> &counts, const std::vector<Text> &texts,
                 const std::vector<std::u16string> *wide = nullptr) {
    // These pointers refer into `texts`, which outlives the call below. The lines of all the cues
    // stand in one flat list, and only `counts` tells where one cue's lines end.
    std::vector<const char *> lines;
    for (const Text &text : texts) lines.push_back(text.c_str());
    const int32_t n = static_cast<int32_t>(starts.size());
    int32_t rc = 0;
    if (wide == nullptr) {
        rc = cuemgr_add_cues(id, n, starts.data(), ends.data(), counts.data(), lines.data());
    } else {
        // The units in an array of exactly their size, so that a read past them shows.
        std::vector<uint16_t> units;
        // `wide` and `texts` run in parallel. A null line has length -1 and adds no units, while
        // an empty line has length 0, so the two stay distinct on the way in though both must read
        // back as an empty string.
        std::vector<int32_t> lengths;
        for (size_t k = 0; k < wide->size(); ++k) {
            const std::u16string &line = (*wide)[k];
            lengths.push_back(texts[k].null ? -1 : static_cast<int32_t>(line.size()));
            if (!texts[k].null) units.insert(units.end(), line.begin(), line.end());
        }
        const std::unique_ptr<uint16_t[]> exact(new uint16_t[units.size()]);
        std::copy(units.begin(), units.end(), exact.get());
        // When the lines hold no units at all, a null pointer is passed for them, and the call
        // still has to succeed on the lengths alone.
        rc = cuemgr_add_cues_utf16(id, n, starts.data(), ends.data(), counts.data(),
                                   units.empty() ? nullptr : exact.get(), lengths.data());
    }
    if (!live(id)) {
        REQUIRE(rc == -1);
        expect_error("no such id");
        return;
    }
    if (model(id).finalized) {
        REQUIRE(rc == -5);
        expect_error("already finalized");
        return;
    }
    // The bulk call returns the index of its first new cue, so the count is taken before the model
    // grows: a track of 4 cues given 3 more returns 4, and the new ones are 4, 5 and 6.
    const int32_t first = static_cast<int32_t>(model(id).cues.size());
    REQUIRE(rc == first);
    expect_error("");
    // `line` runs on across the cues and is not reset with k. For counts 1, 0, 0, 2 the first cue
    // owns text 0 and the fourth owns texts 1 and 2.
    size_t line = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t cue = first + i;
        model(id).cues.push_back({starts[static_cast<size_t>(i)], ends[static_cast<size_t>(i)]});
        REQUIRE(cuemgr_cue_start_ms(id, cue) == starts[static_cast<size_t>(i)]);
        REQUIRE(cuemgr_cue_end_ms(id, cue) == ends[static_cast<size_t>(i)]);
        REQUIRE(cuemgr_cue_line_count(id, cue) == counts[static_cast<size_t>(i)]);
        for (int32_t k = 0; k < counts[static_cast<size_t>(i)]; ++k, ++line)
            REQUIRE(texts[line].s == cuemgr_cue_line(id, cue, k));
    }
}

// The order of the refusals matters: a cue out of range is reported as "bad cue" even on a
// finalized track, and only a cue that exists gets "already finalized". The line count is read
// before the call, since it is also the index at which the new line must appear.
void do_add_line(int32_t id, int32_t cue, const Text &text) {
    const int32_t lines_before = cuemgr_cue_line_count(id, cue);
    const int32_t rc = cuemgr_add_cue_line(id, cue, text.c_str());
    if (!live(id)) {
        REQUIRE(rc == 1);
        expect_error("no such id");
    } else if (cue < 0 || cue >= cue_count_of(id)) {
        REQUIRE(rc == 5);
        expect_error("bad cue");
    } else if (model(id).finalized) {
        REQUIRE(rc == 5);
        expect_error("already finalized");
    } else {
        REQUIRE(rc == 0);
        REQUIRE(cuemgr_cue_line_count(id, cue) == lines_before + 1);
        REQUIRE(text.s == cuemgr_cue_line(id, cue, lines_before));
    }
}

// What finalisation must report, from the texts it hashes.
const char *expected_finalize_error(int32_t id) {
    // Computed from the model and from the stored lines, so it has to run before cuemgr_finalize
    // and only for a live id. An empty result means that finalisation must succeed.
    const TrackModel &m = model(id);
    if (m.cues.empty()) {
        // A track without cues is hashed by its parent and a "0". If that exceeds 1023 bytes, the
        // text is instead what utf8_cut_length keeps of the parent alone: a parent of 1022 bytes
        // still gets its "0", one of 1023 bytes does not.
        std::string text = m.parent + "0";
        if (text.size() > 1023)
            text = m.parent.substr(0, cuemgr::utf8_cut_length(m.parent.c_str(), m.parent.size(), 1023));
        return is_valid_utf8(text.c_str()) ? "" : "hash";
    }
    for (int32_t c = 0; c < static_cast<int32_t>(m.cues.size()); ++c) {
        const char *first = cuemgr_cue_line(id, c, 0);
        if (first != nullptr && !is_valid_utf8(first)) return "hash utf8";
    }
    return "";
}

void do_finalize(int32_t id) {
    // The prediction and the old index are both taken before the call, because finalisation
    // rewrites the index and they could not be had afterwards.
    const char *expect = live(id) ? expected_finalize_error(id) : "no such id";
    const int32_t index_before = cuemgr_index(id);
    const int32_t rc = cuemgr_finalize(id);
    expect_error(expect);
    if (!live(id)) {
        REQUIRE(rc == 1);
        return;
    }
    REQUIRE(rc == (expect[0] == '\0' ? 0 : 5));
    // Set before the status is looked at: a finalisation that fails over a hash still counts as
    // scored, but the track stays open for more cues because `finalized` is set only on success.
    model(id).scored = true;
    if (rc != 0) return;
    model(id).finalized = true;
    // A finalized index is never negative: -7 becomes 7, and 7 stays. For 0 and INT32_MIN nothing
    // more than that is required; INT32_MIN has no positive counterpart in 32 bits, and negating
    // it here would overflow.
    const int32_t index = cuemgr_index(id);
    REQUIRE(index >= 0);
    if (index_before != 0 && index_before != INT32_MIN)
        REQUIRE(index == (index_before < 0 ? -index_before : index_before));
    REQUIRE(cuemgr_file_hash(id)[0] != '\0');
}

}  // namespace

namespace {

void detector_side_call() {
    // Only 0 to 4 of the 24 values do anything, so most answers come without a side effect. Each
    // case that changes the registration changes g_detector with it, since do_detect predicts from
    // that flag.
    switch (g_in->ConsumeIntegralInRange<int>(0, 23)) {
    case 0:  // unregisters itself: the rest of the detection gets no answers
        cuemgr_set_detector(nullptr, nullptr);
        g_detector = false;
        break;
    case 1:  // registers itself again
        cuemgr_set_detector(detector, &g_detect_answer);
        g_detector = true;
        break;
    case 2:  // refinalises the track under detection, whose first lines are valid
        // Limited to a track already finalized, so the repeated call has one possible outcome and
        // can be required to return 0.
        if (live(g_current) && model(g_current).finalized) REQUIRE(cuemgr_finalize(g_current) == 0);
        break;
    case 3:
        if (live(g_current)) check_lookups(g_current, scores_of(g_current), gen_time());
        break;
    case 4: check_json(cuemgr_result_json()); break;
    default: break;
    }
}

// Set when a callback made a call that writes the message buffer.
bool g_callback_wrote_error = false;

// The translator may do more than the detector: nothing forbids it to release tracks.
void translator_side_call() {
    // Three of the 32 values act. What they release must leave the model at once, because
    // do_display_name asks live(id) after the library returns and then expects a null name.
    switch (g_in->ConsumeIntegralInRange<int>(0, 31)) {
    case 0:  // unregisters itself: the second name stays English
        cuemgr_set_translator(nullptr, nullptr);
        g_translator = false;
        break;
    case 1:  // destroys the track whose name is being built
        if (live(g_current)) {
            REQUIRE(cuemgr_destroy(g_current) == 0);
            model(g_current) = TrackModel{};
            // Destroying a track writes the message buffer. The display name is a quiet call, so
            // without this flag step() would demand an unchanged message and fail on a correct
            // run.
            g_callback_wrote_error = true;
        }
        break;
    case 2:
        cuemgr_clear();
        reset_model();
        g_callback_wrote_error = true;
        break;
    default: break;
    }
}

void do_detect(int32_t id) {
    // Taken before the call, for a detection that began with a detector must not be reported as
    // "no detector" when the callback removes it halfway.
    const bool had_detector = g_detector;  // the detector may unregister itself
    const int32_t rc = cuemgr_detect_languages(id);
    if (!live(id)) {
        REQUIRE(rc == 1);
        return expect_error("no such id");
    }
    if (!model(id).finalized) {
        REQUIRE(rc == 5);
        return expect_error("not finalized");
    }
    if (!had_detector) {
        REQUIRE(rc == 3);
        return expect_error("no detector");
    }
    // Read after the call, whatever its status. Finding no languages (2) depends on the answers
    // given and is not predicted, but it must leave both names empty and the counts, confidence
    // and verdict at zero.
    const char *l1 = cuemgr_language1(id), *l2 = cuemgr_language2(id);
    const int32_t n1 = cuemgr_language1_lines(id), n2 = cuemgr_language2_lines(id);
    if (rc == 2) {
        expect_error("detect no languages");
        REQUIRE(l1[0] == '\0' && l2[0] == '\0' && n1 == 0 && n2 == 0);
        REQUIRE(cuemgr_confidence(id) == 0.0 && cuemgr_is_bilingual(id) == 0);
        return;
    }
    REQUIRE(rc == 0);
    expect_error("");
    // The first language is the one with more lines. The second is optional, and its name is empty
    // exactly when it has no lines.
    REQUIRE(l1[0] != '\0' && n1 >= 1 && n2 >= 0 && n1 >= n2);
    REQUIRE((l2[0] == '\0') == (n2 == 0));
    // Equal counts are settled by the names in byte order, so "en" with 12 lines comes before "fr"
    // with 12. n1 is at least 1 here, so both languages exist.
    if (n1 == n2) REQUIRE(std::strcmp(l1, l2) < 0);
    const double conf = cuemgr_confidence(id);
    REQUIRE(conf >= 0.0 && conf <= 1.0);
    // The confidence is the smaller count over the larger, 30 and 40 lines giving 0.75. The
    // comparison can be exact because it repeats the same single division of doubles.
    REQUIRE(conf == (n2 == 0 ? 0.0 : static_cast<double>(n2) / n1));
    // Cleaned lines may have replaced a cue's lines; scores follow the new lines.
    for (int32_t c = 0; c < cue_count_of(id); ++c) {
        // A cue's score is the byte length of its lines that are not blank, surrounding spaces
        // included: "Hi", a line of two spaces and "you" give 5. With no line but blank ones, or
        // no line at all, it is -1. The sum is kept in 64 bits and capped at INT32_MAX.
        const int32_t lines = cuemgr_cue_line_count(id, c);
        int64_t sum = 0;
        bool any = false;
        for (int32_t l = 0; l < lines; ++l) {
            const char *line = cuemgr_cue_line(id, c, l);
            REQUIRE(line != nullptr);
            if (std::strspn(line, " \t\r\n") == std::strlen(line)) continue;
            any = true;
            sum += static_cast<int64_t>(std::strlen(line));
        }
        REQUIRE(cuemgr_cue_char_score(id, c) == (any ? static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX)) : -1));
    }
}

void do_collection_add(int32_t id) {
    // Both counts are read before the call, as a refused duplicate must add one warning and leave
    // the collection as long as it was.
    const int32_t warnings = cuemgr_warning_count();
    const int32_t count = cuemgr_collection_count();
    const int32_t rc = cuemgr_collection_add(id);
    if (!live(id)) {
        REQUIRE(rc == 1);
        return expect_error("no such id");
    }
    if (!model(id).finalized) {
        REQUIRE(rc == 5);
        return expect_error("not finalized");
    }
    bool duplicate = false;
    // Duplicates go by the track's index, not by its id. Two different tracks that both finalized
    // to index 3 collide, and so does one track added twice.
    for (int32_t i = 0; i < count; ++i) duplicate = duplicate || cuemgr_index(cuemgr_collection_at(i)) == cuemgr_index(id);
    if (duplicate) {
        REQUIRE(rc == 4);
        expect_error("duplicate");
        REQUIRE(cuemgr_collection_count() == count);
        // The list of warnings stops at 64. Up to there the new text stands at the old count; at
        // 64 the count stays, and no new text is looked for.
        REQUIRE(cuemgr_warning_count() == std::min(warnings + 1, 64));
        const std::string text = "collection: duplicate Index " + std::to_string(cuemgr_index(id)) + " rejected";
        if (warnings < 64) REQUIRE(text == cuemgr_warning(warnings));
        return;
    }
    REQUIRE(rc == 0);
    expect_error("");
    REQUIRE(cuemgr_collection_count() == count + 1 && cuemgr_collection_at(count) == id);
}

void do_destroy(int32_t id) {
    const int32_t rc = cuemgr_destroy(id);
    if (!live(id)) {
        REQUIRE(rc == 1);
        return expect_error("no such id");
    }
    REQUIRE(rc == 0);
    expect_error("");
    // The slot is free in the model from here on, which makes it a candidate for the next
    // do_create. The library must also have taken the id out of the collection and out of both
    // selections, or a later track in the same slot would inherit them.
    model(id) = TrackModel{};
    for (int32_t i = 0; i < cuemgr_collection_count(); ++i) REQUIRE(cuemgr_collection_at(i) != id);
    REQUIRE(cuemgr_primary() != id && cuemgr_secondary() != id);
}

void do_select(bool primary, int32_t id) {
    const int32_t before = primary ? cuemgr_primary() : cuemgr_secondary();
    const int32_t rc = primary ? cuemgr_set_primary(id) : cuemgr_set_secondary(id);
    const int32_t after = primary ? cuemgr_primary() : cuemgr_secondary();
    // Any negative id is accepted as a selection and reads back unchanged, not turned into -1. An
    // id of 64 or more, or a free slot, is refused and leaves the earlier selection standing. The
    // track need be neither finalized nor in the collection.
    if (id < 0 || live(id)) {
        REQUIRE(rc == 0 && after == id);
    } else {
        REQUIRE(rc == 1 && after == before);
    }
}

void do_active(int32_t id, int32_t t) {
    const int32_t rc = cuemgr_active_cues(id, t);
    if (!live(id) || !model(id).finalized) {
        // A failed query empties the library's list. The copying form sets the count to 0 and must
        // not write to the array, which the -7 shows, since no cue index is negative.
        REQUIRE(rc == 1 && cuemgr_active_count() == 0);
        int32_t out = -7, count = 1;
        REQUIRE(cuemgr_active_cues_into(id, t, &out, &count) == 1 && count == 0 && out == -7);
        return;
    }
    REQUIRE(rc == 0);
    // The expected list is built by a plain scan. It runs in cue order and the sort is stable, so
    // equal starts keep that order: cues starting at 10, 0 and 10 that all contain t come out as
    // 1, 0, 2. Cues with a negative start are left out.
    std::vector<int32_t> expect;
    const TrackModel &m = model(id);
    for (int32_t i = 0; i < static_cast<int32_t>(m.cues.size()); ++i)
        if (m.cues[static_cast<size_t>(i)].start >= 0 && contains(m.cues[static_cast<size_t>(i)], t)) expect.push_back(i);
    std::stable_sort(expect.begin(), expect.end(), [&](int32_t a, int32_t b) {
        return m.cues[static_cast<size_t>(a)].start < m.cues[static_cast<size_t>(b)].start;
    });
    // Cut only after sorting, so the 256 kept are those with the earliest starts and not those
    // with the lowest indices.
    if (expect.size() > 256) expect.resize(256);
    REQUIRE(cuemgr_active_count() == static_cast<int32_t>(expect.size()));
    for (size_t i = 0; i < expect.size(); ++i) REQUIRE(cuemgr_active_index(static_cast<int32_t>(i)) == expect[i]);
    // The same list copied into a caller's array of some room, the library's list left alone.
    const int32_t room = g_in->ConsumeIntegralInRange<int32_t>(0, 300);
    // One element more than the room announced. After the call the element behind the last one
    // written must still be -7, whether the list filled the room or ended before it; with a room
    // of 0 that is element 0.
    std::vector<int32_t> out(static_cast<size_t>(room) + 1, -7);
    int32_t count = room;
    REQUIRE(cuemgr_active_cues_into(id, t, out.data(), &count) == 0);
    REQUIRE(count == static_cast<int32_t>(std::min(expect.size(), static_cast<size_t>(room))));
    for (int32_t i = 0; i < count; ++i) REQUIRE(out[static_cast<size_t>(i)] == expect[static_cast<size_t>(i)]);
    REQUIRE(out[static_cast<size_t>(count)] == -7);
    REQUIRE(cuemgr_active_count() == static_cast<int32_t>(expect.size()));
}

void do_clean(const Text &text) {
    const int32_t rc = cuemgr_clean_line(text.c_str());
    // Only null is refused, and it leaves no parts behind. An empty text is ordinary input and
    // still yields at least one part.
    if (text.null) {
        REQUIRE(rc == 5 && cuemgr_clean_part_count() == 0);
        return expect_error("null");
    }
    REQUIRE(rc == 0);
    expect_error("");
    REQUIRE(cuemgr_clean_part_count() >= 1);
    for (int32_t i = 0; i < cuemgr_clean_part_count(); ++i) check_text_out(cuemgr_clean_part(i));
}

void do_display_name(int32_t id) {
    const char *name = cuemgr_display_name(id);
    // No name for a track that is not there, also when the translator released it meanwhile.
    if (!live(id)) return REQUIRE(name == nullptr);
    // strnlen stops at 512, so a name with no terminator in its first 512 bytes fails the check
    // without the scan running on.
    REQUIRE(name != nullptr && strnlen(name, 512) <= 511);
    check_text_out(name);
}

void do_download() {
    static char a, b;
    void *args[3];
    for (void *&p : args) p = g_in->ConsumeBool() ? nullptr : static_cast<void *>(g_in->ConsumeBool() ? &a : &b);
    g_backend_result = gen_int();
    // The address of g_backend_seen differs from null, &a and &b, the only arguments passed, so
    // finding it still in place proves that the backend was not called.
    g_backend_seen[0] = g_backend_seen[1] = g_backend_seen[2] = &g_backend_seen;
    const int32_t rc = cuemgr_download(args[0], args[1], args[2]);
    if (!g_backend) {
        REQUIRE(rc == 5);
        return expect_error("no download backend");
    }
    expect_error("");
    // The first argument may be null and is handed through; a null second or third is refused with
    // 5 before the backend runs, with an empty message. A missing backend is reported ahead of
    // this.
    if (args[1] == nullptr || args[2] == nullptr) {
        REQUIRE(rc == 5 && g_backend_seen[0] == &g_backend_seen);
        return;
    }
    REQUIRE(rc == g_backend_result);
    REQUIRE(g_backend_seen[0] == args[0] && g_backend_seen[1] == args[1] && g_backend_seen[2] == args[2]);
}

// Calls that never write the message buffer.
void do_quiet_call(int op) {
    const int32_t id = gen_id();
    // Set even for a dead id. A callback that runs inside the call acts on g_current, and its side
    // calls test live() for themselves.
    g_current = id;
    switch (op) {
    case 0: {
        const int32_t flag = gen_int();
        REQUIRE(cuemgr_set_talvero_server_file(id, flag) == (live(id) ? 0 : 1));
        break;
    }
    case 1: {
        const Text enc = gen_text();
        REQUIRE(cuemgr_set_encoding(id, enc.c_str()) == (live(id) ? 0 : 1));
        if (live(id)) {
            // Setting null takes the encoding back to null, while an empty text is stored as an
            // empty string; the two must not be merged.
            if (enc.null) REQUIRE(cuemgr_encoding(id) == nullptr);
            else REQUIRE(enc.s == cuemgr_encoding(id));
        }
        break;
    }
    case 2: {
        const int32_t cue = gen_cue(id), flag = gen_int();
        // This setter answers 5 for a bad id and a bad cue alike, where the setters for the whole
        // track answer 1 for a bad id. Any non-zero flag counts as consumed.
        const bool ok = live(id) && cue >= 0 && cue < cue_count_of(id);
        REQUIRE(cuemgr_cue_set_consumed(id, cue, flag) == (ok ? 0 : 5));
        if (ok) model(id).cues[static_cast<size_t>(cue)].consumed = flag != 0;
        break;
    }
    case 3: {
        const int32_t delay = gen_time();
        REQUIRE(cuemgr_set_delay_ms(id, delay) == (live(id) ? 0 : 1));
        if (live(id)) model(id).delay = delay;
        break;
    }
    case 4: {
        const int32_t a = gen_time(), b = gen_time(), c = gen_time(), d = gen_time();
        // Added as unsigned, since four extreme times and a delay overflow int32_t: INT32_MAX plus
        // 1 has to come out as INT32_MIN. A dead id is no error here and merely adds no delay.
        const uint32_t sum = static_cast<uint32_t>(a) + static_cast<uint32_t>(b) + static_cast<uint32_t>(c) +
                             static_cast<uint32_t>(d) + static_cast<uint32_t>(live(id) ? model(id).delay : 0);
        REQUIRE(cuemgr_effective_ms(id, a, b, c, d) == static_cast<int32_t>(sum));
        break;
    }
    case 5: {
        const int32_t t = gen_time();
        if (live(id)) check_lookups(id, scores_of(id), t);
        else REQUIRE(cuemgr_cue_at(id, t) == -1 && cuemgr_cue_at_linear(id, t) == -1);
        break;
    }
    case 6: do_active(id, gen_time()); break;
    case 7: {
        const Text text = gen_text();
        // The 7 shows whether a refused text left the output alone. It could also be a true hash,
        // so a valid text is only required to give something non-negative. A null text counts as
        // an empty one, and a null output is refused whatever the text.
        int32_t out = 7;
        const int32_t rc = cuemgr_stable_hash_utf8(text.c_str(), &out);
        const bool valid = is_valid_utf8(text.null ? "" : text.s.c_str());
        REQUIRE(rc == (valid ? 0 : 5));
        REQUIRE(valid ? out >= 0 : out == 7);
        REQUIRE(cuemgr_stable_hash_utf8(text.c_str(), nullptr) == 5);
        break;
    }
    case 8: do_select(true, id); break;
    case 9: do_select(false, id); break;
    case 10: {
        const int32_t count = cuemgr_collection_count();
        int32_t pos = -1;
        for (int32_t i = 0; i < count; ++i)
            if (cuemgr_collection_at(i) == id && pos < 0) pos = i;
        // Removal from the collection also drops a selection of that track, but only if the track
        // was in the collection. A selected track that never was in it stays selected, and the
        // call returns 1.
        const int32_t primary = cuemgr_primary(), secondary = cuemgr_secondary();
        REQUIRE(cuemgr_collection_remove(id) == (pos >= 0 ? 0 : 1));
        REQUIRE(cuemgr_collection_count() == (pos >= 0 ? count - 1 : count));
        REQUIRE(cuemgr_primary() == (pos >= 0 && primary == id ? -1 : primary));
        REQUIRE(cuemgr_secondary() == (pos >= 0 && secondary == id ? -1 : secondary));
        break;
    }
    case 11:
        cuemgr_close_tracks();
        REQUIRE(cuemgr_primary() == -1 && cuemgr_secondary() == -1);
        break;
    case 12: do_display_name(id); break;
    case 13: {
        // Includes values no sensible caller would pass. The model does not record the threshold,
        // so the bilingual check in the default case asks only for what holds under any threshold:
        // a positive verdict needs lines in both languages and a second name.
        static const double values[] = {-1.0, 0.0, 0.5, 0.7, 1.0, 2.0, NAN, INFINITY};
        cuemgr_set_bilingual_threshold(values[g_in->ConsumeIntegralInRange<size_t>(0, 7)]);
        break;
    }
    case 14: {
        const int32_t i = gen_int();
        const char *name = cuemgr_codepage(i);
        REQUIRE(cuemgr_codepage_count() == 140);
        REQUIRE((name != nullptr) == (i >= 0 && i < 140));
        break;
    }
    case 15: {
        // One number serves as the index into three unrelated lists. Outside a list the two texts
        // are null and the active index is -1, which cannot be mistaken for a cue.
        const int32_t i = gen_cue(id);
        const int32_t w = cuemgr_warning_count();
        REQUIRE((cuemgr_warning(i) != nullptr) == (i >= 0 && i < w));
        REQUIRE((cuemgr_clean_part(i) != nullptr) == (i >= 0 && i < cuemgr_clean_part_count()));
        REQUIRE((cuemgr_active_index(i) != -1) == (i >= 0 && i < cuemgr_active_count()));
        break;
    }
    case 16:
        // The flag and the registration come from the same draw and change together; do_detect
        // would otherwise expect the wrong status.
        g_detector = g_in->ConsumeBool();
        cuemgr_set_detector(g_detector ? detector : nullptr, &g_detect_answer);
        break;
    case 17:
        g_translator = g_in->ConsumeBool();
        cuemgr_set_translator(g_translator ? translator : nullptr, &g_translations);
        break;
    case 18:
        g_backend = g_in->ConsumeBool();
        cuemgr_set_download_fn(g_backend ? backend : nullptr, &g_backend_result);
        break;
    case 19: {  // playback: frames a few ms apart from one time on, with a seek now and then
        int32_t t = gen_time();
        for (int frame = g_in->ConsumeIntegralInRange<int>(1, 40); frame > 0; --frame) {
            if (live(id)) check_lookups(id, scores_of(id), t);
            do_active(id, t);
            if (g_in->ConsumeIntegralInRange<int>(0, 9) == 0) {
                t = gen_time();
            } else {
                // A step of 0 asks for the same time again, up to 40 ms moves on, and about one
                // frame in ten jumps elsewhere. The addition is unsigned, so a time near INT32_MAX
                // wraps to the negative end without signed overflow.
                const uint32_t step = g_in->ConsumeIntegralInRange<uint32_t>(0, 40);
                t = static_cast<int32_t>(static_cast<uint32_t>(t) + step);
            }
        }
        break;
    }
    default: {  // the bilingual verdict against its definition
        const int32_t n1 = cuemgr_language1_lines(id), n2 = cuemgr_language2_lines(id);
        const int32_t b = cuemgr_is_bilingual(id);
        REQUIRE(b == 0 || b == 1);
        if (b == 1) REQUIRE(n1 > 0 && n2 > 0 && cuemgr_language2(id)[0] != '\0');
        break;
    }
    }
}

// ------------------------------------------------------------------ alignment

// Whether a track of the model has a cue of positive duration.
bool has_coverage(int32_t id) {
    for (const CueModel &c : model(id).cues)
        if (c.end > c.start) return true;
    return false;
}

// Hands over the cues as they are, those without positive duration too. It reads the model and not
// the library, so do_apply has to store the moved times there before it measures them.
brute::Cues times_of(int32_t id) {
    brute::Cues out;
    for (const CueModel &c : model(id).cues) out.push_back({c.start, c.end});
    return out;
}

// The status of an alignment call against the error expected (empty for none); true when the
// call succeeded and its result is to be checked. A failed call leaves no result.
bool align_status_as_expected(int32_t id, int32_t rc, const char *expect) {
    // Running out of memory cannot be predicted from the calls, so status 6 is accepted in place
    // of any outcome, provided that the message says so. It leaves the model's `aligned` false, as
    // the callers set it.
    expect_error(rc == 6 ? "oom" : expect);
    if (rc == 6) return false;
    REQUIRE(rc == (expect[0] == '\0' ? 0 : (std::strcmp(expect, "no such id") == 0 ? 1 : 5)));
    if (rc != 0) {
        // "no such id" may also mean the reference, so a live track can arrive here after a
        // failure. It must then show no trace of an earlier result; a dead one has nothing to
        // read.
        if (live(id))
            REQUIRE(cuemgr_align_segment_count(id) == 0 && cuemgr_align_rate(id) == 0.0 &&
                    cuemgr_align_matched(id) == 0 && cuemgr_align_confidence(id) == 0.0 &&
                    cuemgr_align_reason(id) == CUEMGR_ALIGN_NO_RESULT && cuemgr_align_doubt_count(id) == 0);
        return false;
    }
    // From now on do_apply expects a result for this track and compares the moved times with it.
    model(id).aligned = true;
    return true;
}

// A result of aligning `id` to a reference of coverage `a`, against what it must be.
void check_result(int32_t id, const std::vector<brute::Span> &a, int32_t options, int32_t range) {
    const int32_t matched = cuemgr_align_matched(id);
    const double confidence = cuemgr_align_confidence(id);
    REQUIRE((matched == 0 || matched == 1) && confidence >= 0.0 && confidence <= 1.0);
    REQUIRE(matched == 0 || confidence > 0.0);
    // The reason goes with the verdict, and stretches in doubt with their reason only, each
    // one a stretch of the track after the one before.
    const int32_t reason = cuemgr_align_reason(id);
    REQUIRE(reason >= CUEMGR_ALIGN_MATCHED && reason <= CUEMGR_ALIGN_IN_DOUBT);
    REQUIRE((matched == 1) == (reason == CUEMGR_ALIGN_MATCHED));
    const int32_t doubts = cuemgr_align_doubt_count(id);
    REQUIRE((doubts > 0) == (reason == CUEMGR_ALIGN_IN_DOUBT));
    for (int32_t i = 0; i < doubts; ++i) {
        REQUIRE(cuemgr_align_doubt_from_ms(id, i) < cuemgr_align_doubt_to_ms(id, i));
        // Strictly greater: two stretches that touched would have to be reported as one.
        REQUIRE(i == 0 || cuemgr_align_doubt_from_ms(id, i) > cuemgr_align_doubt_to_ms(id, i - 1));
    }
    // An index just past the end and a negative one both read as 0 and are no error.
    REQUIRE(cuemgr_align_doubt_from_ms(id, doubts) == 0 && cuemgr_align_doubt_delay_ms(id, -1) == 0);
    const int64_t limit = range == 0 ? CUEMGR_ALIGN_DEFAULT_RANGE_MS : range;
    const int32_t n = cuemgr_align_segment_count(id);
    REQUIRE(n >= 1 && (n == 1 || (options & CUEMGR_ALIGN_SEGMENTS)));
    const double rate = cuemgr_align_rate(id);
    REQUIRE(rate == 1.0 || ((options & CUEMGR_ALIGN_RATE) && rate > 0.95 && rate < 1.05));
    const double before = cuemgr_align_score_before(id), after = cuemgr_align_score_after(id);
    REQUIRE(before >= 0.0 && before <= 1.0 && after >= 0.0 && after <= 1.0);
    const int64_t delay = cuemgr_align_delay_ms(id);
    REQUIRE(delay >= -limit && delay <= limit);
    const std::vector<brute::Span> b = brute::coverage(times_of(id));
    // Kept for do_apply, which recomputes the score from the moved cues against this same
    // reference and requires the value promised here.
    model(id).aligned_ref = a;
    model(id).score_after = after;
    // Segment 0 holds from the track's first lasting cue, mapped to the reference's clock.
    const double first = std::clamp(std::round(static_cast<double>(b[0].lo - cuemgr_align_segment_delay_ms(id, 0)) / rate),
                                    static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX));
    REQUIRE(std::fabs(cuemgr_align_segment_from_ms(id, 0) - first) <= (rate == 1.0 ? 0.0 : 1.0));
    for (int32_t i = 0; i < n; ++i) {
        const int64_t d = cuemgr_align_segment_delay_ms(id, i);
        REQUIRE(d >= -limit && d <= limit);
        if (i > 0) REQUIRE(cuemgr_align_segment_from_ms(id, i) > cuemgr_align_segment_from_ms(id, i - 1));
    }
    // Small cases against the plain search over every offset, or, for short spans at any
    // range, against the search that asks every pair of spans where it meets.
    const double pair_cost = static_cast<double>(brute::length(a)) * static_cast<double>(b.size()) +
                             static_cast<double>(brute::length(b)) * static_cast<double>(a.size());
    const bool by_pairs = a.size() * b.size() <= 4000 && pair_cost <= 200000.0;
    if (by_pairs || (limit <= 3000 && a.size() * b.size() <= 400)) {
        const brute::Best best = by_pairs ? brute::best_offset_by_pairs(a, b, limit) : brute::best_offset(a, b, limit);
        // The delay itself is compared, not just the overlap it reaches, so ties between equally
        // good offsets must be settled as in the brute search. This holds under every option,
        // since the single delay is reported beside any rate or segments.
        REQUIRE(delay == best.offset);
        REQUIRE(brute::overlap(a, b, delay) == best.overlap);
        REQUIRE(brute::overlap(a, b, 0) <= best.overlap);
        if (options == 0) REQUIRE(after >= before);
    }
}

// Aligning to a reference track: the errors in their order, and the result.
void do_align(int32_t id, int32_t ref, int32_t options, int32_t range) {
    const int32_t rc = cuemgr_align(id, ref, options, range);
    // An attempt at alignment drops the earlier result even when it is refused.
    // align_status_as_expected sets the flag again if there is a new one.
    if (live(id)) model(id).aligned = false;
    // The first condition that holds names the error, so a track aligned to itself with a negative
    // range is "aligned to itself". Both ids are known to be live before either model is read.
    const char *expect = !live(id) || !live(ref) ? "no such id"
                         : id == ref ? "aligned to itself"
                         : !model(id).finalized || !model(ref).finalized ? "not finalized"
                         : (options & ~3) != 0 ? "bad options"
                         : range < 0 ? "bad range"
                         : !has_coverage(id) || !has_coverage(ref) ? "empty" : "";
    if (!align_status_as_expected(id, rc, expect)) return;
    check_result(id, brute::coverage(times_of(ref)), options, range);
}

// Aligning to spans: the errors in their order, and a result checked as one against a track
// whose coverage is the spans' union. `null_starts`/`null_ends` pass null arrays.
void do_align_spans(int32_t id, int32_t n, const std::vector<int32_t> &starts, const std::vector<int32_t> &ends,
                    bool null_starts, bool null_ends, int32_t options, int32_t range) {
    const int32_t *s = null_starts ? nullptr : starts.data(), *e = null_ends ? nullptr : ends.data();
    const int32_t rc = cuemgr_align_spans(id, n, s, e, options, range);
    if (live(id)) model(id).aligned = false;
    bool bad_span = false;
    // Equal start and end count as bad, and one such span refuses the whole call. A negative n
    // skips the loop, and null arrays are left to their own error.
    for (int32_t i = 0; i < n && !null_starts && !null_ends; ++i) bad_span = bad_span || starts[i] >= ends[i];
    // The count is judged before the arrays: n of 0 is "empty" even with null arrays, and a
    // negative n is "bad count".
    const char *expect = !live(id) ? "no such id"
                         : !model(id).finalized ? "not finalized"
                         : (options & ~3) != 0 ? "bad options"
                         : range < 0 ? "bad range"
                         : n < 0 ? "bad count"
                         : n == 0 ? "empty"
                         : null_starts || null_ends ? "null"
                         : bad_span ? "bad span"
                         : !has_coverage(id) ? "empty" : "";
    if (!align_status_as_expected(id, rc, expect)) return;
    brute::Cues spans;
    for (int32_t i = 0; i < n; ++i) spans.push_back({starts[i], ends[i]});
    check_result(id, brute::coverage(spans), options, range);
}

// The exact rate of a result: the ratio whose nearest double it is.
cuemgr::Ratio ratio_of(double rate) {
    // Compares doubles exactly, which works because each candidate is rounded to its nearest
    // double by exact_ratio. A rate that matches no entry of kRates fails the run; the return
    // after it merely completes the function.
    for (const cuemgr::Ratio &r : cuemgr::kRates)
        if (cuemgr::exact_ratio(static_cast<uint64_t>(r.num), static_cast<uint64_t>(r.den)) == rate) return r;
    REQUIRE(false);
    return {1, 1};
}

void do_apply(int32_t id) {
    if (!live(id)) {
        REQUIRE(cuemgr_apply_alignment(id) == 1);
        return expect_error("no such id");
    }
    const bool had = model(id).aligned;
    // Delays and rate must be collected before the call, as a successful apply discards the
    // result, which the segment count of 0 below confirms.
    std::vector<int32_t> delays;
    for (int32_t i = 0; i < cuemgr_align_segment_count(id); ++i) delays.push_back(cuemgr_align_segment_delay_ms(id, i));
    const cuemgr::Ratio r = had ? ratio_of(cuemgr_align_rate(id)) : cuemgr::Ratio{1, 1};
    const int32_t rc = cuemgr_apply_alignment(id);
    if (!had) {
        REQUIRE(rc == 5);
        return expect_error("no alignment");
    }
    if (rc == 6) return expect_error("oom");
    REQUIRE(rc == 0);
    expect_error("");
    REQUIRE(cuemgr_align_segment_count(id) == 0);
    model(id).aligned = false;
    // Every cue moved by one segment's delay and the rate, rounded and clamped; a later start
    // never takes an earlier segment.
    auto moved = [&](int64_t t, int64_t d) {
        // Works in 64 bits and with the exact ratio, so t - d cannot overflow and no rounding of
        // the rate creeps in. With t = 10000 and d = 400 the cue lands on 9600 at rate 1; were the
        // ratio 25/24, on 9600 * 24 / 25 = 9216.
        return static_cast<int32_t>(std::clamp<int64_t>(cuemgr::mul_ratio(t - d, r.den, r.num), INT32_MIN, INT32_MAX));
    };
    std::vector<std::pair<int32_t, size_t>> by_start;
    std::vector<CueModel> &cues = model(id).cues;
    std::vector<size_t> seg_of(cues.size());
    for (size_t c = 0; c < cues.size(); ++c) {
        const int32_t s = cuemgr_cue_start_ms(id, static_cast<int32_t>(c)), e = cuemgr_cue_end_ms(id, static_cast<int32_t>(c));
        // Looks for the first segment whose delay explains both ends of the cue; start and end may
        // not be moved by different segments. If none fits, k reaches the end and the check below
        // fails.
        size_t k = 0;
        while (k < delays.size() && !(moved(cues[c].start, delays[k]) == s && moved(cues[c].end, delays[k]) == e)) ++k;
        REQUIRE(k < delays.size());
        seg_of[c] = k;
        by_start.push_back({cues[c].start, c});
    }
    std::sort(by_start.begin(), by_start.end());
    for (size_t i = 1; i < by_start.size(); ++i) {
        const size_t prev = by_start[i - 1].second, cur = by_start[i].second;
        // Equal delays make segments indistinguishable; then any of them may have matched.
        if (delays[seg_of[cur]] != delays[seg_of[prev]]) REQUIRE(seg_of[cur] >= seg_of[prev] || by_start[i].first == by_start[i - 1].first);
    }
    // Only now may the model take the new times: moved() and the order check above needed the old
    // ones, and the score below needs the new.
    for (size_t c = 0; c < cues.size(); ++c) {
        cues[c].start = cuemgr_cue_start_ms(id, static_cast<int32_t>(c));
        cues[c].end = cuemgr_cue_end_ms(id, static_cast<int32_t>(c));
    }
    // The score the result promised is the one the applied times give.
    const std::vector<brute::Span> now = brute::coverage(times_of(id));
    const int64_t len = brute::length(now);
    // Clamping can squeeze the cues at the ends of the range to nothing. With no length left the
    // score is 0, not a division by zero.
    const double got = len == 0 ? 0.0 : static_cast<double>(brute::overlap(model(id).aligned_ref, now, 0)) / static_cast<double>(len);
    REQUIRE(got == model(id).score_after);
}

// The number of cases in do_quiet_call, its default included: 0 to 20. A case added there stays
// out of reach until this grows.
constexpr int kQuietOps = 21;

void step() {
    g_owned_given = false;
    g_callback_wrote_error = false;
    // A copy of the text, not the pointer, as the buffer may be rewritten before the two are
    // compared at the end of a quiet call.
    const std::string before = cuemgr_last_error();
    // Draws 0 to 36: 0 to 15 are the cases below, and 16 to 36 become quiet calls 0 to 20. A new
    // case here has to shift both the 15 and the 16 subtracted in the default branch.
    const int op = g_in->ConsumeIntegralInRange<int>(0, 15 + kQuietOps);
    switch (op) {
    case 0: {
        // The first text, the index and the delay are drawn in statements of their own, for the
        // order in which arguments are evaluated is not fixed. Only one draw remains in the
        // argument list.
        const Text parent = gen_text();
        const int32_t index = gen_int(), delay = gen_time();
        do_create(parent, index, delay, gen_text());
        break;
    }
    case 1: g_current = gen_id(); do_destroy(g_current); break;
    case 2:
        cuemgr_clear();
        reset_model();
        expect_error("");
        REQUIRE(cuemgr_collection_count() == 0 && cuemgr_warning_count() == 0);
        REQUIRE(cuemgr_primary() == -1 && cuemgr_secondary() == -1 && cuemgr_active_count() == 0);
        REQUIRE(cuemgr_clean_part_count() == 0);
        break;
    case 3: {
        g_current = gen_id();
        const int32_t s = gen_time();
        do_add_cue(g_current, s, gen_time());
        break;
    }
    case 4: {
        g_current = gen_id();
        const int32_t cue = gen_cue(g_current);
        do_add_line(g_current, cue, gen_text());
        break;
    }
    case 5: g_current = gen_id(); do_finalize(g_current); break;
    case 6: g_current = gen_id(); do_detect(g_current); break;
    case 7: g_current = gen_id(); do_collection_add(g_current); break;
    case 8: do_clean(gen_text()); break;
    case 9: check_json(cuemgr_result_json()); break;
    case 10: do_download(); break;
    case 11: {  // many cues at once, past the growth steps and the active list's cap
        g_current = gen_id();
        // Once a track has 2000 cues this case adds one at a time, which bounds the cost of the
        // brute-force checks that run over the cues.
        const int32_t n = cue_count_of(g_current) < 2000 ? g_in->ConsumeIntegralInRange<int32_t>(1, 300) : 1;
        const int32_t base = gen_time(), spread = g_in->ConsumeIntegralInRange<int32_t>(0, 5000);
        const std::string line = gen_string();
        const int way = g_in->ConsumeIntegralInRange<int>(0, 3);
        if (way == 3) {  // a sparse track of 1-3 ms cues over hours, where the offset search works hardest
            const uint32_t gap = g_in->ConsumeIntegralInRange<uint32_t>(1, 400000);
            for (int32_t i = 0; i < std::min(n, 60); ++i) {
                // The starts never decrease before wrapping: with a gap of 1000, cue 2 begins
                // between 2000 and 3000 ms after the base. At the largest gap 60 cues span more
                // than six hours. Unsigned arithmetic lets a late base wrap.
                const uint32_t s = static_cast<uint32_t>(base) + static_cast<uint32_t>(i) * gap +
                                   g_in->ConsumeIntegralInRange<uint32_t>(0, gap);
                do_add_cue(g_current, static_cast<int32_t>(s),
                           static_cast<int32_t>(s + g_in->ConsumeIntegralInRange<uint32_t>(1, 3)));
            }
            break;
        }
        if (way > 0) {  // the same cues in one bulk call, from UTF-8 or from UTF-16
            std::vector<int32_t> starts, ends, counts;
            std::vector<Text> texts;
            std::vector<std::u16string> wide;
            for (int32_t i = 0; i < n; ++i) {
                // Starts repeat every seven cues, from the base to 60 ms after it, so many are
                // equal and test the order of ties. With a spread well above 60 ms the whole batch
                // overlaps, and 300 cues exceed the 256 of the active list.
                const int32_t s = static_cast<int32_t>(static_cast<uint32_t>(base) + static_cast<uint32_t>(i % 7) * 10u);
                starts.push_back(s);
                ends.push_back(static_cast<int32_t>(static_cast<uint32_t>(s) + static_cast<uint32_t>(spread)));
                // Every third cue has lines, one or two by turns: cues 0 to 3 get 1, 0, 0 and 2.
                counts.push_back(i % 3 == 0 ? 1 + i % 2 : 0);
                for (int32_t k = 0; k < counts.back(); ++k) {
                    if (way == 1) {
                        texts.push_back(k == 0 ? Text{false, line} : Text{true, ""});
                        continue;
                    }
                    // Units of every kind: ASCII, U+0000, surrogates alone and in pairs.
                    std::u16string units;
                    const size_t len = g_in->ConsumeIntegralInRange<size_t>(0, 40);
                    static const char16_t kUnits[] = {u'a', u' ', 0, 0xE9, 0x5B57, 0xD83D, 0xDE00, 0xDC00, 0xFFFF, 0x7F, 0x80, 0x7FF};
                    for (size_t u = 0; u < len; ++u)
                        units += g_in->ConsumeBool() ? kUnits[g_in->ConsumeIntegralInRange<size_t>(0, 11)]
                                                     : static_cast<char16_t>(g_in->ConsumeIntegral<uint16_t>());
                    // Only a cue's second line may be null, and only for it is the extra draw
                    // made. Its units are still pushed to `wide` to keep both lists in step;
                    // do_add_cues ignores them.
                    const bool null = k == 1 && g_in->ConsumeBool();
                    texts.push_back(Text{null, null ? std::string() : utf8_of(units)});
                    wide.push_back(units);
                }
            }
            do_add_cues(g_current, starts, ends, counts, texts, way == 2 ? &wide : nullptr);
            break;
        }
        for (int32_t i = 0; i < n; ++i) {
            const int32_t s = static_cast<int32_t>(static_cast<uint32_t>(base) + static_cast<uint32_t>(i % 7) * 10u);
            do_add_cue(g_current, s, static_cast<int32_t>(static_cast<uint32_t>(s) + static_cast<uint32_t>(spread)));
            // Line i goes to cue i of the track, not to the cue just added; on a track that had
            // cues before, these differ. Cue i exists either way, since at least i + 1 cues have
            // been added by then.
            if (live(g_current) && !model(g_current).finalized && i % 3 == 0)
                do_add_line(g_current, i, Text{false, line});
        }
        break;
    }
    case 12: {  // every slot in use
        // One creation more than there are slots, so the last is refused whatever was in use
        // before. The indices repeat every five tracks, which later gives do_collection_add its
        // duplicates.
        for (int i = 0; i < 65; ++i) do_create(Text{false, "p" + std::to_string(i)}, i % 5, 0, Text{true, ""});
        break;
    }
    case 13: {  // a finished track in the collection, in one step
        const Text parent = gen_text();
        do_create(parent, gen_int(), 0, gen_text());
        // A refused creation leaves g_current as it was, so what follows may land on an older
        // track, even a finalized one. The helpers predict from the model and cope with that.
        if (!live(g_current)) break;
        const int32_t id = g_current;
        const int32_t n = g_in->ConsumeIntegralInRange<int32_t>(0, 20);
        for (int32_t i = 0; i < n; ++i) {
            const int32_t s = gen_time();
            do_add_cue(id, s, gen_time());
            do_add_line(id, i, gen_text());
        }
        do_finalize(id);
        do_collection_add(id);
        break;
    }
    case 14: {  // alignment, with ids, options and ranges ordinary and extreme
        g_current = gen_id();
        const int32_t ref = gen_id();
        const int32_t options = g_in->ConsumeBool() ? g_in->ConsumeIntegralInRange<int32_t>(0, 3) : gen_int();
        int32_t range = 0;
        // Range 0 selects the default, and up to 3000 lies within the limit of the brute search
        // over every offset. INT32_MAX opens the whole range, and the last case also brings
        // negative values, which must be refused.
        switch (g_in->ConsumeIntegralInRange<int>(0, 3)) {
        case 0: break;
        case 1: range = g_in->ConsumeIntegralInRange<int32_t>(0, 3000); break;
        case 2: range = INT32_MAX; break;
        default: range = gen_int(); break;
        }
        if (g_in->ConsumeBool()) {
            do_align(g_current, ref, options, range);
            break;
        }
        // Spans instead of a reference track: the reference's cues as they are, or times of
        // every kind, now and then a count or an array that is wrong.
        std::vector<int32_t> starts, ends;
        // Cues without positive duration are left out, because a span that does not end after its
        // start would refuse the whole call. A track with none left gives n = 0 and the error
        // "empty".
        if (live(ref) && g_in->ConsumeBool()) {
            for (const CueModel &c : model(ref).cues) {
                if (c.end > c.start) {
                    starts.push_back(c.start);
                    ends.push_back(c.end);
                }
            }
        } else {
            for (int32_t i = g_in->ConsumeIntegralInRange<int32_t>(0, 40); i > 0; --i) {
                const int32_t a = gen_time(), b = gen_time();
                // One pair in sixteen keeps the order in which it was drawn and may run backwards;
                // the others are put in ascending order. Two equal times stay a bad span in either
                // case.
                const bool keep_order = g_in->ConsumeIntegralInRange<int>(0, 15) == 0;
                starts.push_back(keep_order || a < b ? a : b);
                ends.push_back(keep_order || a < b ? b : a);
            }
        }
        int32_t n = static_cast<int32_t>(starts.size());
        // A wrong count is always negative. One larger than the arrays would make the library read
        // past their end, which the caller, not the library, has to prevent.
        if (g_in->ConsumeIntegralInRange<int>(0, 15) == 0) n = g_in->ConsumeBool() ? -1 : INT32_MIN;
        const bool null_starts = g_in->ConsumeIntegralInRange<int>(0, 15) == 0;
        const bool null_ends = g_in->ConsumeIntegralInRange<int>(0, 15) == 0;
        do_align_spans(g_current, n, starts, ends, null_starts, null_ends, options, range);
        break;
    }
    case 15: g_current = gen_id(); do_apply(g_current); break;
    default:
        do_quiet_call(op - 16);
        // A quiet call leaves the last message as it was, on failure too. The exception is the
        // translator that destroyed or cleared tracks during the call, and so wrote a message
        // itself.
        if (!g_callback_wrote_error) REQUIRE(before == cuemgr_last_error());
        break;
    }
    check_invariants();
    ++g_steps;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    // g_in points at a local and is valid only until this function returns; the next input sets it
    // anew before anything draws from it.
    g_in = &in;
    g_valid_mode = in.ConsumeBool();
    // Library and model are global and outlive one input, so both are reset together. Callbacks,
    // threshold and flags are set back explicitly too, since a leftover from the input before
    // would make a failure impossible to repeat from its input alone.
    cuemgr_clear();
    cuemgr_set_detector(nullptr, nullptr);
    cuemgr_set_translator(nullptr, nullptr);
    cuemgr_set_download_fn(nullptr, nullptr);
    cuemgr_set_bilingual_threshold(0.7);
    reset_model();
    g_detector = g_translator = g_backend = false;
    g_current = -1;
    g_steps = 0;
    // Ends after 400 calls or when the input is used up. A step that runs out of bytes midway
    // still finishes, because FuzzedDataProvider then returns the lowest value of each range.
    for (int calls = 0; calls < 400 && in.remaining_bytes() > 0; ++calls) step();
    // Releases the tracks before the input ends, so that memory still held afterwards is not
    // mistaken for a leak.
    cuemgr_clear();
    return 0;
}
