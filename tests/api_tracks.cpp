// Track slots: create, destroy and clear, the stored fields and their getters, and the rules
// by which these calls write the message buffer.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "cuemgr_test.h"

namespace {

class TracksTest : public CuemgrTest {};

// Puts a message in the buffer that only a later writer can remove.
void leave_message() {
    ASSERT_EQ(cuemgr_destroy(63), 1);
    ASSERT_STREQ(cuemgr_last_error(), "no such id");
}

// The stored extension, as the display name shows it for a track without languages or marks.
std::string stored_extension(const char *extension) {
    const int32_t id = cuemgr_create("movie.mkv", 0, 0, 0, 0, extension);
    EXPECT_GE(id, 0);
    const std::string shown = cuemgr_display_name(id);
    EXPECT_EQ(cuemgr_destroy(id), 0);
    return shown;
}

TEST_F(TracksTest, SlotsAreHandedOutLowestFirstAndReused) {
    EXPECT_EQ(cuemgr_create("a", 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(cuemgr_create("b", 0, 0, 0, 0, nullptr), 1);
    EXPECT_EQ(cuemgr_create("c", 0, 0, 0, 0, nullptr), 2);
    EXPECT_EQ(cuemgr_destroy(0), 0);
    EXPECT_EQ(cuemgr_destroy(2), 0);
    EXPECT_EQ(cuemgr_parent_file_hash(0), nullptr);
    EXPECT_STREQ(cuemgr_parent_file_hash(1), "b");
    EXPECT_EQ(cuemgr_create("d", 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(cuemgr_create("e", 0, 0, 0, 0, nullptr), 2);
    EXPECT_EQ(cuemgr_create("f", 0, 0, 0, 0, nullptr), 3);
    EXPECT_STREQ(cuemgr_parent_file_hash(0), "d");
    EXPECT_STREQ(cuemgr_parent_file_hash(2), "e");
}

TEST_F(TracksTest, SixtyFourTracksAtMost) {
    for (int32_t i = 0; i < 64; ++i) ASSERT_EQ(cuemgr_create("p", i, 0, 0, 0, nullptr), i);
    EXPECT_EQ(cuemgr_create("p", 0, 0, 0, 0, nullptr), -6);
    EXPECT_STREQ(cuemgr_last_error(), "too many handles");
    // The refused call touched no slot.
    EXPECT_EQ(cuemgr_index(63), 63);
    EXPECT_EQ(cuemgr_destroy(17), 0);
    EXPECT_EQ(cuemgr_create("q", 5, 0, 0, 0, nullptr), 17);
    EXPECT_STREQ(cuemgr_last_error(), "");
    EXPECT_STREQ(cuemgr_parent_file_hash(17), "q");
    EXPECT_EQ(cuemgr_create("p", 0, 0, 0, 0, nullptr), -6);
    cuemgr_clear();
    EXPECT_EQ(cuemgr_create("p", 0, 0, 0, 0, nullptr), 0);
}

TEST_F(TracksTest, ParentIsRequiredAndNothingIsClaimedWithoutIt) {
    for (const char *parent : {static_cast<const char *>(nullptr), ""}) {
        EXPECT_EQ(cuemgr_create(parent, 1, 0, 0, 0, "srt"), -5);
        EXPECT_STREQ(cuemgr_last_error(), "parent_file_hash required");
        EXPECT_EQ(cuemgr_index(0), -1);
    }
    EXPECT_EQ(cuemgr_create("x", 0, 0, 0, 0, nullptr), 0);
    EXPECT_STREQ(cuemgr_last_error(), "");
}

TEST_F(TracksTest, FreshTrackFields) {
    char parent[] = "media/one.mkv";
    const int32_t id = cuemgr_create(parent, -42, 1500, 0, 99, nullptr);
    ASSERT_EQ(id, 0);
    // The parent text is a copy: changing the caller's buffer changes nothing.
    parent[0] = 'X';
    EXPECT_STREQ(cuemgr_parent_file_hash(id), "media/one.mkv");
    EXPECT_NE(cuemgr_parent_file_hash(id), parent);
    EXPECT_STREQ(cuemgr_file_hash(id), "");
    EXPECT_EQ(cuemgr_index(id), -42);
    EXPECT_EQ(cuemgr_delay_ms(id), 1500);
    EXPECT_EQ(cuemgr_encoding(id), nullptr);
    EXPECT_STREQ(cuemgr_display_name(id), "");

    for (int32_t index : {0, INT32_MIN, INT32_MAX}) {
        const int32_t other = cuemgr_create("p", index, 0, 0, 0, nullptr);
        EXPECT_EQ(cuemgr_index(other), index);
    }
}

TEST_F(TracksTest, ExtensionRules) {
    const std::string x100(100, 'x');
    const std::string dotted100 = "." + std::string(99, 'y');
    struct Case {
        std::string given;
        bool null;
        std::string stored;
    };
    const std::vector<Case> cases = {
        {"", true, ""},
        {"", false, ""},
        {"srt", false, ".srt"},
        {".ass", false, ".ass"},
        {".", false, "."},
        {"pgssub", false, " PGS"},
        {"PGSSUB", false, ".PGSSUB"},
        {"pgssub2", false, ".pgssub2"},
        {"pgs", false, ".pgs"},
        {x100, false, "." + std::string(62, 'x')},
        {std::string(62, 'x'), false, "." + std::string(62, 'x')},
        {std::string(61, 'x'), false, "." + std::string(61, 'x')},
        {dotted100, false, dotted100},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(stored_extension(c.null ? nullptr : c.given.c_str()), c.stored) << c.given;
    }
}

TEST_F(TracksTest, ExtensionCutNeverSplitsACharacter) {
    const std::string a61(61, 'a'), a60(60, 'a'), a59(59, 'a'), a58(58, 'a'), a62(62, 'a');
    struct Case {
        std::string given;
        std::string stored;
    };
    const std::vector<Case> cases = {
        // Two-byte e acute whose second byte would be the 64th: the whole character goes.
        {a61 + "\xC3\xA9", "." + a61},
        // A two-byte character that ends exactly at byte 63 stays.
        {a60 + "\xC3\xA9" + "zz", "." + a60 + "\xC3\xA9"},
        // Three-byte euro sign cut after one or two of its bytes.
        {a60 + "\xE2\x82\xAC", "." + a60},
        {a61 + "\xE2\x82\xAC", "." + a61},
        {std::string(59, 'a') + "\xE2\x82\xAC" + "b", "." + a59 + "\xE2\x82\xAC"},
        // Four-byte emoji cut after three, two or one of its bytes.
        {a59 + "\xF0\x9F\x98\x80", "." + a59},
        {a60 + "\xF0\x9F\x98\x80", "." + a60},
        {a61 + "\xF0\x9F\x98\x80", "." + a61},
        {a58 + "\xF0\x9F\x98\x80", "." + a58 + "\xF0\x9F\x98\x80"},
        // A cut that falls on a character boundary is exact.
        {a62 + "\xC3\xA9", "." + a62},
        // Bytes that belong to no sequence are cut exactly at the limit.
        {a61 + "\x80\x80\x80", "." + a61 + "\x80"},
        {a61 + "\xFF\xFF", "." + a61 + "\xFF"},
        // Only non-ASCII text: three-byte characters, 21 of them fit in 62 bytes less one.
        {[] {
             std::string s;
             for (int i = 0; i < 30; ++i) s += "\xE4\xB8\xAD";
             return s;
         }(),
         [] {
             std::string s = ".";
             for (int i = 0; i < 20; ++i) s += "\xE4\xB8\xAD";
             return s;
         }()},
    };
    for (const Case &c : cases) {
        const std::string stored = stored_extension(c.given.c_str());
        EXPECT_EQ(stored, c.stored) << "given " << c.given.size() << " bytes";
        EXPECT_LE(stored.size(), 63u);
    }
}

TEST_F(TracksTest, BracketedAndServerFileAreStoredAsFlags) {
    for (int32_t bracketed : {7, -1, 1}) {
        const int32_t id = cuemgr_create("p", 0, 0, bracketed, 0, "srt");
        EXPECT_STREQ(cuemgr_display_name(id), "[ .srt ]") << bracketed;
        cuemgr_destroy(id);
    }
    const int32_t id = cuemgr_create("p", 0, 0, 0, 0, "srt");
    EXPECT_STREQ(cuemgr_display_name(id), ".srt");
    EXPECT_EQ(cuemgr_set_talvero_server_file(id, -3), 0);
    EXPECT_STREQ(cuemgr_display_name(id), "{ .srt }");
    EXPECT_EQ(cuemgr_set_talvero_server_file(id, 0), 0);
    EXPECT_STREQ(cuemgr_display_name(id), ".srt");
}

TEST_F(TracksTest, EncodingIsAStoredCopy) {
    const int32_t id = cuemgr_create("p", 0, 0, 0, 0, nullptr);
    char name[] = "windows-1251";
    EXPECT_EQ(cuemgr_set_encoding(id, name), 0);
    name[0] = 'W';
    EXPECT_STREQ(cuemgr_encoding(id), "windows-1251");
    // Any text is accepted, also one that names no known encoding.
    EXPECT_EQ(cuemgr_set_encoding(id, "no-such-encoding \xC3\xA9"), 0);
    EXPECT_STREQ(cuemgr_encoding(id), "no-such-encoding \xC3\xA9");
    EXPECT_EQ(cuemgr_set_encoding(id, ""), 0);
    EXPECT_STREQ(cuemgr_encoding(id), "");
    EXPECT_EQ(cuemgr_set_encoding(id, nullptr), 0);
    EXPECT_EQ(cuemgr_encoding(id), nullptr);
    // The stored name may be handed back in: the copy is taken before the old one goes.
    EXPECT_EQ(cuemgr_set_encoding(id, "utf-8"), 0);
    EXPECT_EQ(cuemgr_set_encoding(id, cuemgr_encoding(id)), 0);
    EXPECT_STREQ(cuemgr_encoding(id), "utf-8");
    // Each track has its own.
    const int32_t other = cuemgr_create("p", 0, 0, 0, 0, nullptr);
    EXPECT_EQ(cuemgr_encoding(other), nullptr);
    cuemgr_destroy(id);
    EXPECT_EQ(cuemgr_create("p", 0, 0, 0, 0, nullptr), id);
    EXPECT_EQ(cuemgr_encoding(id), nullptr);
}

TEST_F(TracksTest, UnacceptedIdsGiveNeutralValuesAndLeaveTheBufferAlone) {
    const int32_t id = cuemgr_create("p", 9, 0, 0, 0, nullptr);
    ASSERT_EQ(id, 0);
    leave_message();
    for (int32_t bad : {-1, 1, 63, 64, INT32_MIN, INT32_MAX, -64}) {
        EXPECT_EQ(cuemgr_file_hash(bad), nullptr) << bad;
        EXPECT_EQ(cuemgr_parent_file_hash(bad), nullptr) << bad;
        EXPECT_EQ(cuemgr_encoding(bad), nullptr) << bad;
        EXPECT_EQ(cuemgr_index(bad), -1) << bad;
        EXPECT_EQ(cuemgr_set_talvero_server_file(bad, 1), 1) << bad;
        EXPECT_EQ(cuemgr_set_encoding(bad, "utf-8"), 1) << bad;
        EXPECT_STREQ(cuemgr_last_error(), "no such id");
    }
    // Successful getters and setters do not empty it either.
    EXPECT_EQ(cuemgr_index(id), 9);
    EXPECT_EQ(cuemgr_set_encoding(id, "utf-8"), 0);
    EXPECT_EQ(cuemgr_set_talvero_server_file(id, 1), 0);
    EXPECT_STREQ(cuemgr_last_error(), "no such id");
    EXPECT_EQ(cuemgr_set_encoding(1, "x"), 1);
    EXPECT_STREQ(cuemgr_encoding(id), "utf-8");
}

TEST_F(TracksTest, MessageBufferRulesOfTheLifecycleCalls) {
    // create empties it on entry.
    leave_message();
    const int32_t id = cuemgr_create("p", 0, 0, 0, 0, nullptr);
    EXPECT_STREQ(cuemgr_last_error(), "");
    // A rejected id writes over whatever the buffer held.
    EXPECT_EQ(cuemgr_create("", 0, 0, 0, 0, nullptr), -5);
    EXPECT_EQ(cuemgr_destroy(5), 1);
    EXPECT_STREQ(cuemgr_last_error(), "no such id");
    EXPECT_EQ(cuemgr_destroy(-1), 1);
    EXPECT_EQ(cuemgr_destroy(64), 1);
    EXPECT_STREQ(cuemgr_last_error(), "no such id");
    // An accepted id empties it.
    EXPECT_EQ(cuemgr_destroy(id), 0);
    EXPECT_STREQ(cuemgr_last_error(), "");
    EXPECT_EQ(cuemgr_destroy(id), 1);
    EXPECT_STREQ(cuemgr_last_error(), "no such id");
    // clear empties it too, also on an empty library.
    cuemgr_clear();
    EXPECT_STREQ(cuemgr_last_error(), "");
    // The pointer stays the same buffer.
    EXPECT_EQ(cuemgr_last_error(), cuemgr_last_error());
}

TEST_F(TracksTest, DestroyTakesTheTrackOutOfCollectionAndSelection) {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < 4; ++i) ids.push_back(make_track({{0, 10, {"x"}}}, true, "m", 100 + i));
    for (int32_t id : ids) ASSERT_EQ(cuemgr_collection_add(id), 0);
    ASSERT_EQ(cuemgr_set_primary(ids[1]), 0);
    ASSERT_EQ(cuemgr_set_secondary(ids[2]), 0);

    EXPECT_EQ(cuemgr_destroy(ids[1]), 0);
    ASSERT_EQ(cuemgr_collection_count(), 3);
    EXPECT_EQ(cuemgr_collection_at(0), ids[0]);
    EXPECT_EQ(cuemgr_collection_at(1), ids[2]);
    EXPECT_EQ(cuemgr_collection_at(2), ids[3]);
    EXPECT_EQ(cuemgr_primary(), -1);
    EXPECT_EQ(cuemgr_secondary(), ids[2]);

    EXPECT_EQ(cuemgr_destroy(ids[2]), 0);
    EXPECT_EQ(cuemgr_secondary(), -1);
    EXPECT_EQ(cuemgr_collection_count(), 2);
    // The freed id comes back as a new, empty track.
    EXPECT_EQ(cuemgr_create("new", 0, 0, 0, 0, nullptr), ids[1]);
    EXPECT_STREQ(cuemgr_file_hash(ids[1]), "");
    EXPECT_EQ(cuemgr_cue_line_count(ids[1], 0), 0);
}

// A detector and a backend that count their calls.
int g_detector_calls = 0;
const char *count_detector(void *, const char *text) {
    ++g_detector_calls;
    return std::strcmp(text, "fr") == 0 ? "fr" : "en";
}
int g_backend_calls = 0;
int32_t count_backend(void *, void *, void *, void *) {
    ++g_backend_calls;
    return 0;
}

TEST_F(TracksTest, ClearReleasesEverythingButKeepsCallbacksAndThreshold) {
    cuemgr_set_detector(count_detector, nullptr);
    cuemgr_set_download_fn(count_backend, nullptr);
    cuemgr_set_bilingual_threshold(0.25);

    const int32_t a = make_track({{0, 100, {"one"}}, {50, 150, {"two"}}}, true, "m", 7);
    const int32_t b = make_track({{0, 100, {"three"}}}, true, "m", 7);
    ASSERT_EQ(cuemgr_collection_add(a), 0);
    ASSERT_EQ(cuemgr_collection_add(b), 4);  // same index: refused with a warning
    ASSERT_EQ(cuemgr_set_primary(a), 0);
    ASSERT_EQ(cuemgr_active_cues(a, 60), 0);
    ASSERT_EQ(cuemgr_active_count(), 2);
    ASSERT_EQ(cuemgr_clean_line("plain"), 0);
    ASSERT_GT(cuemgr_clean_part_count(), 0);
    ASSERT_GT(cuemgr_warning_count(), 0);
    leave_message();

    cuemgr_clear();
    EXPECT_STREQ(cuemgr_last_error(), "");
    EXPECT_EQ(cuemgr_index(a), -1);
    EXPECT_EQ(cuemgr_index(b), -1);
    EXPECT_EQ(cuemgr_collection_count(), 0);
    EXPECT_EQ(cuemgr_primary(), -1);
    EXPECT_EQ(cuemgr_secondary(), -1);
    EXPECT_EQ(cuemgr_active_count(), 0);
    EXPECT_EQ(cuemgr_clean_part_count(), 0);
    EXPECT_EQ(cuemgr_warning_count(), 0);

    // The callbacks and the threshold stay: three lines against one is bilingual at 0.25 only.
    const int32_t c = make_track({{0, 100, {"one"}}, {100, 200, {"two"}}, {200, 300, {"three"}},
                                  {300, 400, {"fr"}}});
    EXPECT_EQ(c, 0);
    g_detector_calls = 0;
    EXPECT_EQ(cuemgr_detect_languages(c), 0);
    EXPECT_EQ(g_detector_calls, 4);
    EXPECT_EQ(cuemgr_is_bilingual(c), 1);
    int data = 0;
    g_backend_calls = 0;
    EXPECT_EQ(cuemgr_download(nullptr, &data, &data), 0);
    EXPECT_EQ(g_backend_calls, 1);
}

}  // namespace
