// The JSON summary: exact texts for states built through the public functions, string
// escaping, invalid UTF-8, negative numbers and collection order. Every text produced is read
// back with yyjson's reader to show it is well-formed.
#include <yyjson.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "cuemgr_test.h"

namespace {

constexpr const char *kEmpty = R"({"collection_count":0,"primary":-1,"secondary":-1,"items":[]})";

// Parses `text` and returns the document (the caller frees it); fails the test when the text
// is not one well-formed JSON object.
yyjson_doc *parse(const char *text) {
    yyjson_doc *doc = yyjson_read(text, std::strlen(text), 0);
    EXPECT_NE(doc, nullptr) << "not JSON: " << text;
    if (doc != nullptr) {
        EXPECT_TRUE(yyjson_is_obj(yyjson_doc_get_root(doc))) << text;
    }
    return doc;
}

// The summary text, checked to be well-formed.
std::string summary() {
    const char *text = cuemgr_result_json();
    EXPECT_NE(text, nullptr);
    if (text == nullptr) return {};
    yyjson_doc_free(parse(text));
    return text;
}

// The ids listed under "items", read back from the text.
std::vector<int64_t> item_ids(const std::string &text) {
    std::vector<int64_t> ids;
    yyjson_doc *doc = parse(text.c_str());
    yyjson_val *items = yyjson_obj_get(yyjson_doc_get_root(doc), "items");
    size_t i, n;
    yyjson_val *item;
    yyjson_arr_foreach(items, i, n, item) ids.push_back(yyjson_get_sint(yyjson_obj_get(item, "id")));
    yyjson_doc_free(doc);
    return ids;
}

std::string num(int32_t v) { return std::to_string(v); }
std::string str(const char *s) { return std::string("\"") + s + "\""; }

// A text that the writer copies as it is (no character that needs escaping).
bool plain(const char *s) {
    for (const char *p = s; *p; ++p)
        if (*p == '"' || *p == '\\' || static_cast<unsigned char>(*p) < 0x20) return false;
    return true;
}

// The item object of a collected track, from the getters, members in the fixed order. The
// number of cues has no getter, so the caller passes it; `parent_json` is the parent text as
// the writer must show it, without the quotation marks around it.
std::string item_from_getters(int32_t id, int32_t cues, const std::string &parent_json) {
    EXPECT_TRUE(plain(cuemgr_file_hash(id)));
    EXPECT_TRUE(plain(cuemgr_language1(id)));
    EXPECT_TRUE(plain(cuemgr_language2(id)));
    return "{\"id\":" + num(id) + ",\"index\":" + num(cuemgr_index(id)) +
           ",\"file_hash\":" + str(cuemgr_file_hash(id)) + ",\"parent\":\"" + parent_json +
           "\",\"cues\":" + num(cues) + ",\"lang1\":" + str(cuemgr_language1(id)) +
           ",\"lang2\":" + str(cuemgr_language2(id)) + ",\"delay_ms\":" + num(cuemgr_delay_ms(id)) +
           "}";
}

std::string root_from_getters(const std::vector<std::string> &items) {
    std::string text = "{\"collection_count\":" + num(cuemgr_collection_count()) +
                       ",\"primary\":" + num(cuemgr_primary()) +
                       ",\"secondary\":" + num(cuemgr_secondary()) + ",\"items\":[";
    for (size_t i = 0; i < items.size(); ++i) text += (i ? "," : "") + items[i];
    return text + "]}";
}

// Detector for the tests: lines beginning with "zh " are Chinese, all others English.
const char *detect_by_prefix(void *, const char *text) {
    return std::strncmp(text, "zh ", 3) == 0 ? "zh" : "en";
}

using JsonTest = CuemgrTest;

TEST_F(JsonTest, EmptyState) {
    EXPECT_EQ(summary(), kEmpty);
    // Built and torn down again: the same text.
    const int32_t id = make_track({{0, 10, {"a"}}});
    ASSERT_EQ(cuemgr_collection_add(id), 0);
    ASSERT_NE(summary(), kEmpty);
    cuemgr_clear();
    EXPECT_EQ(summary(), kEmpty);
}

// Two tracks, one with two detected languages and a negative delay; the expected text is put
// together from the getters.
TEST_F(JsonTest, TwoTracksExactText) {
    cuemgr_set_detector(detect_by_prefix, nullptr);
    const int32_t a = cuemgr_create("7d3e19a0", 1204, 0, 0, 0, "srt");
    const int32_t b = cuemgr_create("7d3e19a0", 0, -250, 1, 0, nullptr);
    ASSERT_EQ(a, 0);
    ASSERT_EQ(b, 1);
    const int32_t a_cues = 3, b_cues = 4;
    for (int32_t i = 0; i < a_cues; ++i) {
        ASSERT_EQ(cuemgr_add_cue(a, i * 1000, i * 1000 + 900), i);
        ASSERT_EQ(cuemgr_add_cue_line(a, i, ("line " + num(i)).c_str()), 0);
    }
    for (int32_t i = 0; i < b_cues; ++i) {
        ASSERT_EQ(cuemgr_add_cue(b, 5000 - i * 1000, 5500 - i * 1000), i);
        ASSERT_EQ(cuemgr_add_cue_line(b, i, i % 2 ? "zh 你好" : "hello"), 0);
        ASSERT_EQ(cuemgr_add_cue_line(b, i, "zh 再见"), 0);
    }
    ASSERT_EQ(cuemgr_finalize(a), 0);
    ASSERT_EQ(cuemgr_finalize(b), 0);
    ASSERT_EQ(cuemgr_detect_languages(b), 0);
    ASSERT_STREQ(cuemgr_language1(b), "zh");
    ASSERT_STREQ(cuemgr_language2(b), "en");
    ASSERT_EQ(cuemgr_collection_add(a), 0);
    ASSERT_EQ(cuemgr_collection_add(b), 0);
    ASSERT_EQ(cuemgr_set_primary(a), 0);

    const std::string expect = root_from_getters(
        {item_from_getters(a, a_cues, "7d3e19a0"), item_from_getters(b, b_cues, "7d3e19a0")});
    EXPECT_EQ(summary(), expect);
    // The shape the getters fill in, so that a getter fault cannot hide a text fault.
    EXPECT_EQ(expect.rfind(R"({"collection_count":2,"primary":0,"secondary":-1,"items":[{"id":0,)"
                           R"("index":1204,"file_hash":")", 0), 0u);
    EXPECT_NE(expect.find(R"(,"lang1":"zh","lang2":"en","delay_ms":-250}]})"), std::string::npos);
    EXPECT_NE(expect.find(R"("lang1":"","lang2":"","delay_ms":0},{"id":1,)"), std::string::npos);

    // Each call rebuilds the text; a change of state shows at once.
    ASSERT_EQ(cuemgr_set_delay_ms(a, 40), 0);
    ASSERT_EQ(cuemgr_set_secondary(b), 0);
    EXPECT_EQ(summary(), root_from_getters({item_from_getters(a, a_cues, "7d3e19a0"),
                                           item_from_getters(b, b_cues, "7d3e19a0")}));
}

// Negative values are plain JSON integers: delays at the bottom of the range, a selection of
// -7 and a selected track that is not in the collection.
TEST_F(JsonTest, NegativeNumbersAndSelectionOutsideCollection) {
    const int32_t a = make_track({{0, 10, {"a"}}}, true, "p", 5);
    const int32_t b = make_track({{0, 10, {"b"}}}, true, "q", 6);
    const int32_t loose = make_track({{0, 10, {"c"}}}, false, "r", 7);
    ASSERT_EQ(cuemgr_set_delay_ms(a, INT32_MIN), 0);
    ASSERT_EQ(cuemgr_set_delay_ms(b, -1), 0);
    ASSERT_EQ(cuemgr_collection_add(a), 0);
    ASSERT_EQ(cuemgr_collection_add(b), 0);
    ASSERT_EQ(cuemgr_set_primary(-7), 0);
    ASSERT_EQ(cuemgr_set_secondary(loose), 0);
    const std::string text = summary();
    EXPECT_EQ(text, root_from_getters({item_from_getters(a, 1, "p"), item_from_getters(b, 1, "q")}));
    EXPECT_NE(text.find(R"("primary":-7,"secondary":2,)"), std::string::npos);
    EXPECT_NE(text.find(R"("delay_ms":-2147483648})"), std::string::npos);

    yyjson_doc *doc = parse(text.c_str());
    yyjson_val *root = yyjson_doc_get_root(doc);
    EXPECT_TRUE(yyjson_is_int(yyjson_obj_get(root, "primary")));
    EXPECT_EQ(yyjson_get_sint(yyjson_obj_get(root, "primary")), -7);
    yyjson_val *first = yyjson_arr_get(yyjson_obj_get(root, "items"), 0);
    EXPECT_EQ(yyjson_get_sint(yyjson_obj_get(first, "delay_ms")), INT32_MIN);
    EXPECT_TRUE(yyjson_is_str(yyjson_obj_get(first, "file_hash")));
    yyjson_doc_free(doc);
}

// Items follow the collection, in the order of adding with removed entries closed up.
TEST_F(JsonTest, ItemOrderFollowsCollection) {
    for (int32_t i = 0; i < 5; ++i) make_track({{0, 10, {"t" + num(i)}}}, true, "p", 10 + i);
    for (int32_t id : {3, 1, 0, 4, 2}) ASSERT_EQ(cuemgr_collection_add(id), 0);
    EXPECT_EQ(item_ids(summary()), (std::vector<int64_t>{3, 1, 0, 4, 2}));
    ASSERT_EQ(cuemgr_collection_remove(1), 0);
    ASSERT_EQ(cuemgr_destroy(4), 0);
    EXPECT_EQ(item_ids(summary()), (std::vector<int64_t>{3, 0, 2}));
    ASSERT_EQ(cuemgr_collection_add(1), 0);
    const std::string text = summary();
    EXPECT_EQ(item_ids(text), (std::vector<int64_t>{3, 0, 2, 1}));
    EXPECT_EQ(text, root_from_getters({item_from_getters(3, 1, "p"), item_from_getters(0, 1, "p"),
                                      item_from_getters(2, 1, "p"), item_from_getters(1, 1, "p")}));
}

// The parent text as the writer shows it, and read back unchanged.
TEST_F(JsonTest, ParentEscaping) {
    struct Row {
        const char *parent;
        const char *shown;
    };
    const Row rows[] = {
        {"a\"b", R"(a\"b)"},
        {"a\\b", R"(a\\b)"},
        {"a\nb", R"(a\nb)"},
        {"\b\t\f\r", R"(\b\t\f\r)"},
        {"x\x01y", R"(x\u0001y)"},
        {"\x1f", R"(\u001F)"},
        {"\x1b[0m", R"(\u001B[0m)"},
        {"a/b", "a/b"},
        {"del\x7f", "del\x7f"},
        {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xac", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xac"},
        {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},  // U+10FFFF, the last code point
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.shown);
        reset_library();
        const int32_t id = make_track({{0, 10, {"a"}}}, true, row.parent, 3);
        ASSERT_EQ(cuemgr_collection_add(id), 0);
        const std::string text = summary();
        EXPECT_EQ(text, root_from_getters({item_from_getters(id, 1, row.shown)}));
        yyjson_doc *doc = parse(text.c_str());
        yyjson_val *item = yyjson_arr_get(yyjson_obj_get(yyjson_doc_get_root(doc), "items"), 0);
        EXPECT_STREQ(yyjson_get_str(yyjson_obj_get(item, "parent")), row.parent);
        yyjson_doc_free(doc);
    }
}

// One string that is not valid UTF-8 turns the whole summary into "{}"; once the track is
// gone the summary is whole again.
TEST_F(JsonTest, InvalidUtf8GivesEmptyObject) {
    const char *bad[] = {
        "\x80",              // stray continuation byte
        "ab\xc3",            // truncated sequence
        "\xe6\x97",          // truncated three-byte sequence
        "\xc0\xaf",          // overlong form
        "\xed\xa0\x80",      // surrogate
        "\xf4\x90\x80\x80",  // above U+10FFFF
        "\xff",
    };
    for (const char *parent : bad) {
        SCOPED_TRACE(testing::PrintToString(std::string(parent)));
        reset_library();
        const int32_t good = make_track({{0, 10, {"a"}}}, true, "fine", 1);
        const int32_t broken = make_track({{0, 10, {"b"}}}, true, parent, 2);
        ASSERT_EQ(cuemgr_collection_add(good), 0);
        ASSERT_EQ(cuemgr_collection_add(broken), 0);
        EXPECT_EQ(summary(), "{}");
        ASSERT_EQ(cuemgr_collection_remove(broken), 0);
        EXPECT_EQ(summary(), root_from_getters({item_from_getters(good, 1, "fine")}));
    }
}

// A detector's code that is not valid UTF-8 spoils the summary the same way.
TEST_F(JsonTest, InvalidUtf8LanguageCodeGivesEmptyObject) {
    cuemgr_set_detector([](void *, const char *) -> const char * { return "e\xc3"; }, nullptr);
    const int32_t id = make_track({{0, 10, {"a"}}}, true, "p", 1);
    ASSERT_EQ(cuemgr_detect_languages(id), 0);
    ASSERT_EQ(cuemgr_collection_add(id), 0);
    EXPECT_EQ(summary(), "{}");
}

// The summary neither reads nor writes the message buffer.
TEST_F(JsonTest, LeavesMessageBufferAlone) {
    ASSERT_EQ(cuemgr_destroy(9), 1);
    summary();
    EXPECT_STREQ(cuemgr_last_error(), "no such id");
    const int32_t id = make_track({{0, 10, {"a"}}}, true, "\xff", 1);
    ASSERT_EQ(cuemgr_collection_add(id), 0);
    ASSERT_EQ(cuemgr_destroy(9), 1);
    EXPECT_EQ(summary(), "{}");
    EXPECT_STREQ(cuemgr_last_error(), "no such id");
}

}  // namespace
