// Every exported function given what a careless or hostile host may pass: ids that name no
// track (-1, 64, the 32-bit extremes, a free slot), positions just outside their range, null
// for each pointer, and text that is not valid UTF-8. Each call must give its documented
// result and leave everything it may not change exactly as it was, the message buffer
// included. Each row starts from the same rich state: finalised, open and free slots, a
// collection, a selection, a warning, cleaned parts, an active list and a message.
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cuemgr_test.h"
#include "state_snapshot.h"

namespace {

// Drives the library's C interface with tables of rows, each pairing one or more calls with the
// result expected as text. For every row, run() rebuilds the same state, takes a snapshot, makes
// the calls and takes a second snapshot. It then copies into the first snapshot just those parts
// that the row may change, so any other difference fails the row. The tests differ only in how
// they fill the table: by crossing functions with bad ids or positions, or by writing rows out
// singly. The library's state is global and so are the variables that steer the callbacks, which
// is why rows depend on being rebuilt rather than on their order.
constexpr const char *kUntouched = "<untouched>";
constexpr const char *kEarlierMessage = "already finalized";

// Results as text, so that one table holds functions of every result type.
std::string R(int32_t v) { return std::to_string(v); }
// Text is put in quotes so that a null pointer (null) can't be mistaken for the text "null" or for
// an empty text (""). Bytes are copied as they are, valid UTF-8 or not.
std::string R(const char *p) { return p != nullptr ? std::string("\"") + p + "\"" : "null"; }
std::string R(double v) {
    char buf[32];
    // Three fixed decimals give a stable text to compare with: a confidence of zero reads 0.000.
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

// What a row may change besides the message buffer.
enum Change : unsigned {
    kNothing = 0,
    kActive = 1u << 0,
    kParts = 1u << 1,
    kSelection = 1u << 2,
    kCollection = 1u << 3,
    // The three track bits must stay adjacent and in this order, because run() reaches them as
    // kTrack0 << t. Track 3 has no bit, so no row can be allowed to change it.
    kTrack0 = 1u << 4,
    kTrack1 = 1u << 5,
    kTrack2 = 1u << 6,  // the free slot, which a create claims
};

const char *scripted_detector(void *, const char *text) {
    // The cast to unsigned char matters: where char is signed, a byte such as 0xE4 would be
    // negative and the comparison with 0xE0 would fail.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p)
        if (*p >= 0xE0) return "zh";
    return "en";
}
// build_state() doesn't reset this, so a row that registers fixed_detector has to set it first.
// Other rows aren't affected by what is left here, since build_state() registers scripted_detector
// again.
const char *g_detector_answer = nullptr;
const char *fixed_detector(void *, const char *) { return g_detector_answer; }
// Rows overwrite this to change what the translator answers; build_state() puts "Anglais" back
// before the next row.
const char *g_translation = nullptr;
const char *translator(void *, const char *english) {
    return std::string(english) == "English" ? g_translation : nullptr;
}
// Tells a download refused beforehand (still 0) from one that was passed on (1). build_state()
// sets it back to 0.
int g_backend_calls = 0;
void *g_backend_first = nullptr;
int32_t backend(void *, void *first, void *, void *) {
    ++g_backend_calls;
    g_backend_first = first;
    // A value no other row expects, so seeing it as the result of a download shows that the
    // backend's own answer came through.
    return 42;
}

class BadInput : public CuemgrTest {
protected:
    // Track 0: finalised, detected, collected, primary, three cues. Track 1: open, two cues,
    // an encoding, secondary. Slot 2: free. Track 3: finalised and collected. One duplicate
    // warning, two cleaned parts, a non-empty active list and a message in the buffer.
    static void build_state() {
        // The ids asserted below (0, 1, 2, 3) rely on starting with every slot free.
        cuemgr_clear();
        cuemgr_set_detector(scripted_detector, nullptr);
        g_translation = "Anglais";
        cuemgr_set_translator(translator, nullptr);
        cuemgr_set_download_fn(backend, nullptr);
        g_backend_calls = 0;
        ASSERT_EQ(make_track({{0, 2000, {"Hello there"}}, {1000, 3000, {"{\\i1}\xE4\xB8\xAD{\\i0}\\NWorld"}},
                              {5000, 6000, {"Bye"}}},
                             true, "movie.mkv", 0, "srt"),
                  0);
        ASSERT_EQ(cuemgr_detect_languages(0), 0);
        ASSERT_EQ(make_track({{0, 500, {"open"}}, {700, 900, {"still open"}}}, false, "movie.mkv", 5), 1);
        ASSERT_EQ(cuemgr_set_encoding(1, "utf-8"), 0);
        ASSERT_EQ(make_track({}, false, "gone"), 2);
        ASSERT_EQ(make_track({{0, 10, {"x"}}}, true, "other.mkv", 9), 3);
        // Slot 2 is released after track 3 has been made. A new track takes the first free slot,
        // so releasing it earlier would give its id to the last track and leave no gap between
        // used slots.
        ASSERT_EQ(cuemgr_destroy(2), 0);
        ASSERT_EQ(cuemgr_collection_add(0), 0);
        ASSERT_EQ(cuemgr_collection_add(3), 0);
        // Adding track 0 a second time is refused with 4 and leaves the one warning. The
        // collection keeps two entries, which the position tests count on.
        ASSERT_EQ(cuemgr_collection_add(0), 4);
        ASSERT_EQ(cuemgr_set_primary(0), 0);
        ASSERT_EQ(cuemgr_set_secondary(1), 0);
        // The \N splits the text into the parts "a" and "b", so 2 is the first part index out of
        // range.
        ASSERT_EQ(cuemgr_clean_line("a\\Nb"), 0);
        // The first cue runs from 0 to 2000 and the second from 1000 to 3000, so both are active
        // at 1500 and the list holds two entries.
        ASSERT_EQ(cuemgr_active_cues(0, 1500), 0);
        ASSERT_EQ(cuemgr_active_count(), 2);
        // Has to stay the last call that touches the message: calls that succeed, such as cleaning
        // a line, can empty the buffer, and then a row could not show that it left an earlier
        // message alone.
        ASSERT_EQ(cuemgr_add_cue(0, 0, 1), -5);  // leaves a message
        ASSERT_STREQ(cuemgr_last_error(), kEarlierMessage);
    }

    // Rows are written as brace lists, so the order of the fields is part of every table. The last
    // two have defaults and may be left out, which means that nothing but the message may change.
    struct Row {
        std::string name;
        // Returns text so that a row can make several calls and join their results with commas,
        // for example "5,0" for a return code and a count.
        std::function<std::string()> call;
        std::string result;
        std::string error;  // the message after the call, or kUntouched
        unsigned changes = kNothing;
        // Checks what the row may change, given the states before and after.
        std::function<void(const Snap &, const Snap &)> then = nullptr;
    };

    // Runs each row from the built state: its result, its message, and no change outside what
    // it may change.
    static void run(const std::vector<Row> &rows) {
        for (const Row &row : rows) {
            SCOPED_TRACE(row.name);
            // Rebuilding for each row also registers the callbacks again, so a row may unregister
            // or replace them without harm to the next.
            build_state();
            const Snap before = snap(false);
            const std::string result = row.call();
            const Snap after = snap(false);
            EXPECT_EQ(result, row.result);
            EXPECT_EQ(after.error, row.error == kUntouched ? before.error : row.error);
            Snap expect = before;
            // The message has just been checked on its own, against the row's text or the earlier
            // message. Taking it over here keeps a wrong message from being reported again as a
            // changed state.
            expect.error = after.error;
            if (row.changes & kActive) expect.active = after.active;
            if (row.changes & kParts) expect.parts = after.parts;
            if (row.changes & kSelection) {
                expect.primary = after.primary;
                expect.secondary = after.secondary;
            }
            if (row.changes & kCollection) expect.collection = after.collection;
            // Only slots 0 to 2 can be excused. For a row with kTrack1, t = 1 gives 1 << 5, and
            // the snapshot of track 1 is taken over from the later state while 0 and 2 are still
            // compared.
            for (int t = 0; t < 3; ++t)
                if (row.changes & (kTrack0 << t)) expect.tracks[static_cast<size_t>(t)] = after.tracks[static_cast<size_t>(t)];
            EXPECT_TRUE(after == expect) << snap_diff(after, expect);
            // A permitted change passes the comparison whatever it is, so rows that care about its
            // content check it here.
            if (row.then) row.then(before, after);
        }
        // Each row clears what the one before it left; this releases the tracks of the last one.
        cuemgr_clear();
    }
};

// The 2 is tied to build_state(), which leaves that slot free between used ones. If the state is
// changed to fill slot 2, this entry has to change with it.
const int32_t kBadIds[] = {-1, 64, INT32_MIN, INT32_MAX, 2 /* free */};

// Every function that takes a track id, with each id that names no track.
TEST_F(BadInput, IdsThatNameNoTrack) {
    struct IdCase {
        const char *name;
        std::function<std::string(int32_t)> call;
        std::string result;
        bool writes;  // "no such id" in the message buffer
        unsigned changes = kNothing;
    };
    // Each expected value must hold for all the bad ids alike. For effective_ms, 10 is the sum of
    // the 1, 2, 3 and 4 passed in. A failed active_cues is the one case here that changes state:
    // it empties the active list.
    const IdCase cases[] = {
        {"destroy", [](int32_t id) { return R(cuemgr_destroy(id)); }, "1", true},
        {"file_hash", [](int32_t id) { return R(cuemgr_file_hash(id)); }, "null", false},
        {"index", [](int32_t id) { return R(cuemgr_index(id)); }, "-1", false},
        {"parent_file_hash", [](int32_t id) { return R(cuemgr_parent_file_hash(id)); }, "null", false},
        {"set_talvero_server_file", [](int32_t id) { return R(cuemgr_set_talvero_server_file(id, 1)); }, "1", false},
        {"set_encoding", [](int32_t id) { return R(cuemgr_set_encoding(id, "koi8-r")); }, "1", false},
        {"encoding", [](int32_t id) { return R(cuemgr_encoding(id)); }, "null", false},
        {"add_cue", [](int32_t id) { return R(cuemgr_add_cue(id, 0, 100)); }, "-1", true},
        {"add_cue_line", [](int32_t id) { return R(cuemgr_add_cue_line(id, 0, "x")); }, "1", true},
        {"finalize", [](int32_t id) { return R(cuemgr_finalize(id)); }, "1", true},
        {"cue_at", [](int32_t id) { return R(cuemgr_cue_at(id, 100)); }, "-1", false},
        {"cue_at_linear", [](int32_t id) { return R(cuemgr_cue_at_linear(id, 100)); }, "-1", false},
        {"active_cues",
         [](int32_t id) {
             // The code is stored first because the operands of + may be evaluated in any order,
             // and the count must be read after the lookup. Other rows split their calls for the
             // same reason.
             const std::string rc = R(cuemgr_active_cues(id, 100));
             return rc + "," + R(cuemgr_active_count());
         },
         "1,0", false, kActive},
        {"cue_start_ms", [](int32_t id) { return R(cuemgr_cue_start_ms(id, 0)); }, "0", false},
        {"cue_end_ms", [](int32_t id) { return R(cuemgr_cue_end_ms(id, 0)); }, "0", false},
        {"cue_line_count", [](int32_t id) { return R(cuemgr_cue_line_count(id, 0)); }, "0", false},
        {"cue_line", [](int32_t id) { return R(cuemgr_cue_line(id, 0, 0)); }, "null", false},
        {"cue_char_score", [](int32_t id) { return R(cuemgr_cue_char_score(id, 0)); }, "-1", false},
        {"cue_set_consumed", [](int32_t id) { return R(cuemgr_cue_set_consumed(id, 0, 1)); }, "5", false},
        {"cue_consumed", [](int32_t id) { return R(cuemgr_cue_consumed(id, 0)); }, "0", false},
        {"set_delay_ms", [](int32_t id) { return R(cuemgr_set_delay_ms(id, 77)); }, "1", false},
        {"delay_ms", [](int32_t id) { return R(cuemgr_delay_ms(id)); }, "0", false},
        {"effective_ms", [](int32_t id) { return R(cuemgr_effective_ms(id, 1, 2, 3, 4)); }, "10", false},
        {"detect_languages", [](int32_t id) { return R(cuemgr_detect_languages(id)); }, "1", true},
        {"language1", [](int32_t id) { return R(cuemgr_language1(id)); }, "null", false},
        {"language2", [](int32_t id) { return R(cuemgr_language2(id)); }, "null", false},
        {"language1_lines", [](int32_t id) { return R(cuemgr_language1_lines(id)); }, "0", false},
        {"language2_lines", [](int32_t id) { return R(cuemgr_language2_lines(id)); }, "0", false},
        {"confidence", [](int32_t id) { return R(cuemgr_confidence(id)); }, "0.000", false},
        {"is_bilingual", [](int32_t id) { return R(cuemgr_is_bilingual(id)); }, "0", false},
        {"display_name", [](int32_t id) { return R(cuemgr_display_name(id)); }, "null", false},
        {"collection_add", [](int32_t id) { return R(cuemgr_collection_add(id)); }, "1", true},
        {"collection_remove", [](int32_t id) { return R(cuemgr_collection_remove(id)); }, "1", false},
    };
    std::vector<Row> rows;
    for (const IdCase &c : cases) {
        for (int32_t id : kBadIds) {
            // The lambda takes copies of the function and the id, since both loop variables are
            // gone by the time run() calls it.
            auto call = c.call;
            rows.push_back({std::string(c.name) + "(" + std::to_string(id) + ")", [call, id] { return call(id); },
                            c.result, c.writes ? "no such id" : kUntouched, c.changes});
        }
    }
    // The selection setters store negative values (none) and refuse the rest.
    for (int32_t id : kBadIds) {
        const bool stored = id < 0;
        // kSelection is set for refused ids too, so run() would not notice a change there. This
        // check does: after id 2 both selections must still be what they were, while -1 and
        // INT32_MIN must be stored as given.
        auto check = [id, stored](const Snap &before, const Snap &after) {
            EXPECT_EQ(after.primary, stored ? id : before.primary);
            EXPECT_EQ(after.secondary, stored ? id : before.secondary);
        };
        rows.push_back({"set_primary/secondary(" + std::to_string(id) + ")",
                        [id] {
                            const std::string primary = R(cuemgr_set_primary(id));
                            return primary + "," + R(cuemgr_set_secondary(id));
                        },
                        stored ? "0,0" : "1,1", kUntouched, kSelection, check});
    }
    run(rows);
}

// Cue, line and list positions just outside their range (and the 32-bit extremes), on a
// finalised and on an open track.
TEST_F(BadInput, PositionsOutsideTheirRange) {
    std::vector<Row> rows;
    // These counts mirror the cues made in build_state(). Each doubles as the first bad index: 3
    // for track 0 and 2 for track 1.
    const struct {
        int32_t id, cues;
    } tracks[] = {{0, 3}, {1, 2}};
    for (const auto &t : tracks) {
        const int32_t id = t.id;
        for (int32_t cue : {-1, t.cues, INT32_MIN, INT32_MAX}) {
            const std::string at = "(" + std::to_string(id) + ", cue " + std::to_string(cue) + ")";
            rows.push_back({"cue getters" + at, [id, cue] {
                                return R(cuemgr_cue_start_ms(id, cue)) + "," + R(cuemgr_cue_end_ms(id, cue)) + "," +
                                       R(cuemgr_cue_line_count(id, cue)) + "," + R(cuemgr_cue_line(id, cue, 0)) + "," +
                                       R(cuemgr_cue_char_score(id, cue)) + "," + R(cuemgr_cue_consumed(id, cue));
                            },
                            "0,0,0,null,-1,0", kUntouched});
            rows.push_back({"cue_set_consumed" + at, [id, cue] { return R(cuemgr_cue_set_consumed(id, cue, 1)); }, "5",
                            kUntouched});
            // Checked before the finalised state, so a finalised track reports it too.
            rows.push_back({"add_cue_line" + at, [id, cue] { return R(cuemgr_add_cue_line(id, cue, "x")); }, "5",
                            "bad cue"});
        }
        for (int32_t line : {-1, 1, INT32_MIN, INT32_MAX}) {
            rows.push_back({"cue_line(" + std::to_string(id) + ", 0, " + std::to_string(line) + ")",
                            [id, line] { return R(cuemgr_cue_line(id, 0, line)); }, "null", kUntouched});
        }
    }
    struct ListCase {
        const char *name;
        std::function<std::string(int32_t)> call;
        // The number of entries, used as the first index past the end. The first four follow from
        // build_state(); the number of codepages belongs to the library and doesn't depend on the
        // state.
        int32_t count;
        std::string result;
    };
    const ListCase lists[] = {
        {"active_index", [](int32_t i) { return R(cuemgr_active_index(i)); }, 2, "-1"},
        {"collection_at", [](int32_t i) { return R(cuemgr_collection_at(i)); }, 2, "-1"},
        {"warning", [](int32_t i) { return R(cuemgr_warning(i)); }, 1, "null"},
        {"clean_part", [](int32_t i) { return R(cuemgr_clean_part(i)); }, 2, "null"},
        {"codepage", [](int32_t i) { return R(cuemgr_codepage(i)); }, 140, "null"},
    };
    for (const ListCase &l : lists) {
        for (int32_t i : {-1, l.count, INT32_MIN, INT32_MAX}) {
            auto call = l.call;
            rows.push_back({std::string(l.name) + "(" + std::to_string(i) + ")", [call, i] { return call(i); }, l.result,
                            kUntouched});
        }
    }
    run(rows);
}

// Null for each pointer argument, and callbacks unregistered or answering null.
TEST_F(BadInput, NullPointers) {
    // Only the addresses are used, as pointers that are not null. Being static, they can be used
    // in the lambdas without a capture.
    static char a, b;
    const std::vector<Row> rows = {
        {"create with a null parent", [] { return R(cuemgr_create(nullptr, 0, 0, 0, 0, "srt")); }, "-5",
         "parent_file_hash required"},
        {"create with an empty parent", [] { return R(cuemgr_create("", 0, 0, 0, 0, "srt")); }, "-5",
         "parent_file_hash required"},
        {"create with a null extension", [] { return R(cuemgr_create("p", 0, 0, 1, 0, nullptr)); }, "2", "", kTrack2,
         [](const Snap &, const Snap &after) {
             // A null extension counts as empty, which leaves the two blanks that would surround
             // it in the brackets.
             EXPECT_EQ(after.tracks[2].parent, "p");
             EXPECT_EQ(after.tracks[2].display, "[  ]");
         }},
        {"add_cue_line with null text", [] { return R(cuemgr_add_cue_line(1, 0, nullptr)); }, "0", "", kTrack1,
         [](const Snap &before, const Snap &after) {
             std::vector<std::string> lines = before.tracks[1].cues[0].lines;
             lines.push_back("");
             EXPECT_EQ(after.tracks[1].cues[0].lines, lines);
         }},
        {"set_encoding null", [] { return R(cuemgr_set_encoding(1, nullptr)); }, "0", kUntouched, kTrack1,
         [](const Snap &, const Snap &after) { EXPECT_FALSE(after.tracks[1].has_encoding); }},
        {"stable_hash_utf8 with null text",
         [] {
             // Starts at -1 so that a hash that was not written shows up. Null is hashed as empty
             // text: both lanes keep their start value, and 5381 + 5381 * 1566083941, modulo 2^32,
             // is 371857150.
             int32_t out = -1;
             const std::string rc = R(cuemgr_stable_hash_utf8(nullptr, &out));
             return rc + "," + R(out);
         },
         "0,371857150", kUntouched},
        {"stable_hash_utf8 with null out", [] { return R(cuemgr_stable_hash_utf8("abc", nullptr)); }, "5", kUntouched},
        {"clean_line null",
         [] {
             // A refused null still drops the parts of the earlier cleaning, so the count falls
             // from 2 to 0.
             const std::string rc = R(cuemgr_clean_line(nullptr));
             return rc + "," + R(cuemgr_clean_part_count());
         },
         "5,0",
         "null", kParts},
        {"download without a backend, all null",
         [] {
             // A missing backend and a null pointer both give 5. The message shows that the
             // backend is checked first, as null pointers alone leave it empty.
             cuemgr_set_download_fn(nullptr, nullptr);
             return R(cuemgr_download(nullptr, nullptr, nullptr));
         },
         "5", "no download backend"},
        {"download with null second",
         [] {
             const std::string rc = R(cuemgr_download(&a, nullptr, &b));
             return rc + "," + R(g_backend_calls);
         },
         "5,0", ""},
        {"download with null third",
         [] {
             const std::string rc = R(cuemgr_download(&a, &b, nullptr));
             return rc + "," + R(g_backend_calls);
         },
         "5,0", ""},
        {"download with null first",
         [] {
             // Set to something other than null beforehand, so that a null found afterwards must
             // have come from the backend call. The first pointer may be null, unlike the other
             // two.
             g_backend_first = &a;
             const std::string rc = R(cuemgr_download(nullptr, &a, &b));
             return rc + "," + R(g_backend_calls) + "," + (g_backend_first == nullptr ? "null first" : "first?");
         },
         "42,1,null first", ""},
        {"detector unregistered",
         [] {
             // The context is deliberately not null: without a function, it doesn't count as a
             // registered detector.
             cuemgr_set_detector(nullptr, &a);
             return R(cuemgr_detect_languages(0));
         },
         "3", "no detector"},
        {"detector answering null",
         [] {
             // Track 0 already has languages from build_state(). The failed detection replaces
             // them with an empty name and zero lines instead of keeping the old result.
             g_detector_answer = nullptr;
             cuemgr_set_detector(fixed_detector, nullptr);
             const std::string rc = R(cuemgr_detect_languages(0));
             return rc + "," + R(cuemgr_language1(0)) + "," + R(cuemgr_language1_lines(0));
         },
         "2,\"\",0", "detect no languages", kTrack0},
        {"translator unregistered", [] {
             cuemgr_set_translator(nullptr, &a);
             return R(cuemgr_display_name(0));
         },
         "\"English.srt\"", kUntouched, kTrack0},
        {"translator answering null", [] {
             // Same outcome as with no translator: the name falls back to English and gets its
             // extension with a dot.
             g_translation = nullptr;
             return R(cuemgr_display_name(0));
         },
         "\"English.srt\"", kUntouched, kTrack0},
    };
    run(rows);
}

// Text that is not valid UTF-8 in every text argument and in every callback answer: taken as
// bytes, refused only where the text is hashed, and never the cause of a crash.
TEST_F(BadInput, InvalidUtf8) {
    const std::vector<Row> rows = {
        {"parent of a track without cues",
         [] {
             // With no cue to go by, finalising refuses the bad parent with 5. The track therefore
             // stays open, and it is the later collection_add that leaves "not finalized".
             const std::string id = R(cuemgr_create("bad \xC0\x80", 0, 0, 0, 0, nullptr));
             const std::string rc = R(cuemgr_finalize(2));
             return id + "," + rc + "," + R(cuemgr_cue_at(2, 0)) + "," + R(cuemgr_collection_add(2));
         },
         "2,5,-1,5", "not finalized", kTrack2,
         [](const Snap &, const Snap &after) { EXPECT_EQ(after.tracks[2].parent, "bad \xC0\x80"); }},
        {"parent of a collected track",
         [] {
             // With a cue whose text is valid, a bad parent no longer stops finalising or
             // collecting. It shows up in the summary, which comes out as a bare {}.
             const std::string id = R(cuemgr_create("bad \xFF", 20, 0, 0, 0, nullptr));
             cuemgr_add_cue(2, 0, 10);
             cuemgr_add_cue_line(2, 0, "ok");
             const std::string rc = R(cuemgr_finalize(2));
             const std::string added = R(cuemgr_collection_add(2));
             return id + "," + rc + "," + added + "," + R(cuemgr_result_json());
         },
         "2,0,0,\"{}\"", "", kTrack2 | kCollection},
        {"extension", [] { return R(cuemgr_create("p", 0, 0, 0, 0, "\xED\xA0\x80")); }, "2", "", kTrack2,
         [](const Snap &, const Snap &after) { EXPECT_EQ(after.tracks[2].display, ".\xED\xA0\x80"); }},
        {"encoding", [] { return R(cuemgr_set_encoding(1, "\xC3")); }, "0", kUntouched, kTrack1,
         [](const Snap &, const Snap &after) { EXPECT_EQ(after.tracks[1].encoding, "\xC3"); }},
        {"first line of a cue",
         [] {
             // Track 1 has two cues, so the new one is cue 2. After the refused finalising, a
             // lookup at 150 finds nothing although the cue spans 100 to 200, and adding another
             // cue still works and gives 3.
             const std::string cue = R(cuemgr_add_cue(1, 100, 200));
             const std::string line = R(cuemgr_add_cue_line(1, 2, "\xF4\x90\x80\x80"));
             const std::string rc = R(cuemgr_finalize(1));
             // The track stays open.
             return cue + "," + line + "," + rc + "," + R(cuemgr_cue_at(1, 150)) + "," + R(cuemgr_add_cue(1, 0, 1));
         },
         "2,0,5,-1,3", "", kTrack1,
         [](const Snap &, const Snap &after) { EXPECT_EQ(after.tracks[1].cues[2].lines[0], "\xF4\x90\x80\x80"); }},
        {"later line of a cue",
         [] {
             // Cue 0 already has a valid first line, so the bad byte lands in its second.
             // Finalising accepts it, in contrast to the row above where the first line is bad.
             const std::string line = R(cuemgr_add_cue_line(1, 0, "\x80"));
             const std::string rc = R(cuemgr_finalize(1));
             return line + "," + rc;
         },
         "0,0", "", kTrack1},
        {"stable hash",
         [] {
             // On failure the output must not be written, so the start value -7 has to survive.
             int32_t out = -7;
             const std::string rc = R(cuemgr_stable_hash_utf8("ab\xC0\x80", &out));
             return rc + "," + R(out);
         },
         "5,-7", kUntouched},
        {"cleaned line",
         [] {
             // The braces and their content become one blank, hence the blank before \xFF, and \N
             // splits off \xC0 as the second part.
             const std::string rc = R(cuemgr_clean_line("{x}\xFF\\N\xC0"));
             return rc + "," + R(cuemgr_clean_part(0)) + "," + R(cuemgr_clean_part(1));
         },
         "0,\" \xFF\",\"\xC0\"", "", kParts},
        {"detector answer",
         [] {
             // The answer is kept byte for byte as the language. Track 0 is in the collection, so
             // the summary is reduced to {} here as well.
             g_detector_answer = "\xC3";
             cuemgr_set_detector(fixed_detector, nullptr);
             const std::string rc = R(cuemgr_detect_languages(0));
             return rc + "," + R(cuemgr_language1(0)) + "," + R(cuemgr_result_json());
         },
         "0,\"\xC3\",\"{}\"", "", kTrack0},
        {"translator answer",
         [] {
             g_translation = "\xE4\xB8";
             return R(cuemgr_display_name(0));
         },
         "\"\xE4\xB8.srt\"", kUntouched, kTrack0},
    };
    run(rows);
}

// Texts the library handed out, handed back in as arguments: each is read before anything it
// lives in is released or rewritten.
TEST_F(BadInput, TextsTheLibraryHandedOut) {
    const std::vector<Row> rows = {
        {"a cleaned part cleaned again",
         [] {
             // The argument points into the list of parts that this very call replaces. Reading it
             // after that list is emptied would lose the "a" or touch released memory.
             const std::string rc = R(cuemgr_clean_line(cuemgr_clean_part(0)));
             return rc + "," + R(cuemgr_clean_part_count()) + "," + R(cuemgr_clean_part(0));
         },
         "0,1,\"a\"", "", kParts},
        {"a warning cleaned",
         [] {
             // Copied before the cleaning so that the comparison doesn't depend on the library's
             // pointer staying valid. The warning has nothing to strip or split, so it comes back
             // as the first part unchanged.
             const std::string warning = cuemgr_warning(0);
             const std::string rc = R(cuemgr_clean_line(cuemgr_warning(0)));
             return rc + "," + (warning == cuemgr_clean_part(0) ? "the warning" : "another text");
         },
         "0,the warning", "", kParts},
        {"the encoding set again", [] { return R(cuemgr_set_encoding(1, cuemgr_encoding(1))); }, "0", kUntouched},
        {"a line added again",
         [] {
             // The text belongs to the cue being extended, so it has to be copied before adding a
             // line can move the cue's lines.
             const std::string rc = R(cuemgr_add_cue_line(1, 0, cuemgr_cue_line(1, 0, 0)));
             return rc + "," + R(cuemgr_cue_line(1, 0, 1));
         },
         "0,\"open\"", "", kTrack1},
        {"a parent and a name given to a new track",
         [] {
             // Track 0's name serves as the extension of the new track, which puts a dot in front:
             // "Anglais.srt" becomes ".Anglais.srt".
             const std::string id = R(cuemgr_create(cuemgr_parent_file_hash(0), 0, 0, 0, 0, cuemgr_display_name(0)));
             return id + "," + R(cuemgr_parent_file_hash(2)) + "," + R(cuemgr_display_name(2));
         },
         "2,\"movie.mkv\",\".Anglais.srt\"", "", kTrack2},
        {"the summary hashed",
         [] {
             int32_t out = -1;
             const std::string rc = R(cuemgr_stable_hash_utf8(cuemgr_result_json(), &out));
             // A hash is not negative, so -1 can only mean that nothing was written. The exact
             // value is left open because it would change with the wording of the summary.
             return rc + "," + (out >= 0 ? "hashed" : "not hashed");
         },
         "0,hashed", kUntouched},
    };
    run(rows);
}

}  // namespace
