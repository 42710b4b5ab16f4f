// Allocation failures inside the JSON summary and inside the warning copy. Every allocation
// of the summary fails in turn: the result is then "{}" or well-formed JSON that lacks some
// members of the full text, and no block is lost.
#include <yyjson.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "alloc_fail.h"
#include "cuemgr_test.h"

namespace {

// Whether `part` is `full` with some members left out: the same keys in the same order with
// equal values, an array holding a subsequence of the full array's elements, and objects
// inside compared the same way.
bool is_reduced(yyjson_val *part, yyjson_val *full);

bool object_is_reduced(yyjson_val *part, yyjson_val *full) {
    yyjson_obj_iter it = yyjson_obj_iter_with(full);
    size_t i, n;
    yyjson_val *key, *val;
    yyjson_obj_foreach(part, i, n, key, val) {
        bool found = false;
        while (yyjson_val *full_key = yyjson_obj_iter_next(&it)) {
            if (yyjson_equals_str(full_key, yyjson_get_str(key))) {
                found = is_reduced(val, yyjson_obj_iter_get_val(full_key));
                break;
            }
        }
        if (!found) return false;
    }
    return true;
}

bool array_is_reduced(yyjson_val *part, yyjson_val *full) {
    yyjson_arr_iter it = yyjson_arr_iter_with(full);
    size_t i, n;
    yyjson_val *elem;
    yyjson_arr_foreach(part, i, n, elem) {
        // Earliest match first: if any embedding exists, this one does.
        bool found = false;
        while (yyjson_val *candidate = yyjson_arr_iter_next(&it)) {
            if (is_reduced(elem, candidate)) {
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    return true;
}

bool is_reduced(yyjson_val *part, yyjson_val *full) {
    if (yyjson_is_obj(part)) return yyjson_is_obj(full) && object_is_reduced(part, full);
    if (yyjson_is_arr(part)) return yyjson_is_arr(full) && array_is_reduced(part, full);
    return yyjson_equals(part, full);
}

// The comparison above accepts left-out members and items only.
TEST(ReducedComparison, AcceptsOnlyOmissions) {
    const char *full = R"({"a":1,"b":-2,"items":[{"id":0,"s":"x"},{"id":1,"s":"y"}]})";
    struct Row {
        const char *part;
        bool reduced;
    };
    const Row rows[] = {
        {full, true},
        {"{}", true},
        {R"({"a":1,"items":[{"s":"y"}]})", true},
        {R"({"b":-2,"items":[{"id":0},{"s":"y"}]})", true},
        {R"({"b":-2,"a":1})", false},                          // order changed
        {R"({"a":2})", false},                                 // value changed
        {R"({"a":1,"c":3})", false},                           // member added
        {R"({"items":[{"id":1},{"id":0}]})", false},           // items reordered
        {R"({"items":[{"s":"y"},{"s":"y"}]})", false},         // item repeated
        {R"({"items":{"id":0}})", false},                      // type changed
    };
    yyjson_doc *full_doc = yyjson_read(full, std::strlen(full), 0);
    ASSERT_NE(full_doc, nullptr);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.part);
        yyjson_doc *doc = yyjson_read(row.part, std::strlen(row.part), 0);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(is_reduced(yyjson_doc_get_root(doc), yyjson_doc_get_root(full_doc)), row.reduced);
        yyjson_doc_free(doc);
    }
    yyjson_doc_free(full_doc);
}

class AllocJsonTest : public CuemgrTest {
protected:
    // Tracks enough for the document to need several pool blocks, with long parent texts
    // (copied into the document) and languages on some of them. `parent_tail` ends every
    // parent text.
    void build_state(const std::string &parent_tail = "") {
        cuemgr_set_detector(
            [](void *, const char *text) -> const char * { return text[0] == 'z' ? "zh" : "en"; },
            nullptr);
        for (int32_t i = 0; i < 48; ++i) {
            const std::string parent = "media-" + std::to_string(i) + std::string(200, 'p') + parent_tail;
            const int32_t id = make_track({{0, 10, {"line " + std::to_string(i)}},
                                           {20, 30, {i % 3 ? "zh text" : "en text"}}},
                                          true, parent.c_str(), 100 + i);
            ASSERT_GE(id, 0);
            if (i % 2) {
                ASSERT_EQ(cuemgr_detect_languages(id), 0);
            }
            ASSERT_EQ(cuemgr_set_delay_ms(id, -i * 10), 0);
            ASSERT_EQ(cuemgr_collection_add(id), 0);
        }
        ASSERT_EQ(cuemgr_set_primary(3), 0);
        ASSERT_EQ(cuemgr_set_secondary(-1), 0);
    }

    struct Outcome {
        std::string text;
        long kept_blocks;  // blocks the call added to the live count, after freeing the old text
    };

    // One call, with the previous result a heap text (made without failure) so that the call
    // is known to free exactly one block first.
    static Outcome call(long fail_at, bool repeat) {
        const std::string previous = cuemgr_result_json();
        EXPECT_NE(previous, "") << "setup summary";
        const long before = alloc_fail::live_blocks();
        alloc_fail::fail_nth(fail_at, repeat);
        const char *text = cuemgr_result_json();
        alloc_fail::disarm();
        const long after = alloc_fail::live_blocks();
        return {text != nullptr ? text : "<null>", after - (before - 1)};
    }

    struct Tally {
        long points = 0, empty = 0, reduced = 0, full = 0, constant = 0;
    };

    // Fails the n-th allocation for n = 1, 2, ... until a call completes untouched, checking
    // every result against the full text.
    Tally sweep(const std::string &full_text, bool repeat) {
        yyjson_doc *full_doc = yyjson_read(full_text.data(), full_text.size(), 0);
        EXPECT_NE(full_doc, nullptr);
        Tally tally;
        for (long n = 1;; ++n) {
            SCOPED_TRACE("failing allocation " + std::to_string(n) + (repeat ? " onward" : ""));
            const Outcome out = call(n, repeat);
            const bool hit = alloc_fail::fired();
            // The call keeps at most its result text: nothing else survives it.
            EXPECT_TRUE(out.kept_blocks == 0 || out.kept_blocks == 1) << out.kept_blocks;
            if (out.kept_blocks == 0) {
                EXPECT_EQ(out.text, "{}");  // the constant: nothing of the heap backs it
                ++tally.constant;
            }
            if (out.text == "{}") {
                ++tally.empty;
            } else if (out.text == full_text) {
                ++tally.full;
            } else {
                yyjson_doc *doc = yyjson_read(out.text.data(), out.text.size(), 0);
                EXPECT_NE(doc, nullptr) << "not JSON: " << out.text;
                if (doc != nullptr) {
                    EXPECT_TRUE(is_reduced(yyjson_doc_get_root(doc), yyjson_doc_get_root(full_doc)))
                        << out.text;
                    EXPECT_TRUE(yyjson_is_obj(yyjson_doc_get_root(doc)));
                }
                yyjson_doc_free(doc);
                ++tally.reduced;
            }
            if (!hit) {
                EXPECT_EQ(out.text, full_text);
                tally.points = n - 1;
                break;
            }
        }
        yyjson_doc_free(full_doc);
        // Nothing the failures did changed the state.
        EXPECT_EQ(std::string(cuemgr_result_json()), full_text);
        return tally;
    }
};

TEST_F(AllocJsonTest, EachAllocationFailingOnce) {
    build_state();
    const std::string full_text = cuemgr_result_json();
    ASSERT_GT(full_text.size(), 48u * 200u);
    const Tally t = sweep(full_text, false);
    RecordProperty("allocation_points", static_cast<int>(t.points));
    std::printf("allocation points %ld: %ld \"{}\" (%ld constant), %ld reduced\n", t.points,
                t.empty, t.constant, t.reduced);
    EXPECT_GE(t.points, 4);  // document, pools, writer buffer at least
    EXPECT_GE(t.reduced, 1) << "no failure left out members";
    EXPECT_GE(t.empty, 2);   // the document itself, and the writer's buffer
    EXPECT_GE(t.constant, 1);

    // The first allocation is the document: "{}" and no text kept.
    const Outcome first = call(1, false);
    EXPECT_EQ(first.text, "{}");
    EXPECT_EQ(first.kept_blocks, 0);
}

TEST_F(AllocJsonTest, EveryAllocationFailingFromSomePointOn) {
    build_state();
    const std::string full_text = cuemgr_result_json();
    const Tally t = sweep(full_text, true);
    // Whatever fails first, the writer and the copy of "{}" fail after it: every touched call
    // returns the constant and keeps no text.
    EXPECT_GE(t.points, 4);
    EXPECT_EQ(t.constant, t.points);
    EXPECT_EQ(t.empty, t.points);
}

// Parents that are not valid UTF-8 make printing fail whatever else a single failure leaves
// out; the last allocation is then the copy of "{}", and when it fails the constant comes back.
TEST_F(AllocJsonTest, InvalidTextWithTheCopyFailing) {
    build_state("\xc3");
    ASSERT_EQ(std::string(cuemgr_result_json()), "{}");
    alloc_fail::reset_count();
    (void)cuemgr_result_json();
    const long allocations = alloc_fail::count();
    ASSERT_GE(allocations, 2);
    for (long n = 1; n <= allocations; ++n) {
        SCOPED_TRACE(n);
        const Outcome out = call(n, false);
        EXPECT_TRUE(alloc_fail::fired());
        EXPECT_EQ(out.text, "{}");
        // Only the document's own failure and the copy's failure leave nothing behind.
        EXPECT_EQ(out.kept_blocks, (n == 1 || n == allocations) ? 0 : 1);
    }
}

// The warning copy is the only allocation of a duplicate rejection; when it fails the warning
// is dropped and the duplicate is still refused.
TEST_F(AllocJsonTest, WarningCopyFailing) {
    const int32_t first = make_track({{0, 10, {"a"}}}, true, "p", 7);
    const int32_t second = make_track({{0, 10, {"b"}}}, true, "p", 7);
    ASSERT_EQ(cuemgr_collection_add(first), 0);

    const long before = alloc_fail::live_blocks();
    alloc_fail::fail_nth(1);
    const int32_t rc = cuemgr_collection_add(second);
    const bool hit = alloc_fail::fired();
    alloc_fail::disarm();
    EXPECT_TRUE(hit);
    EXPECT_EQ(rc, 4);
    EXPECT_STREQ(cuemgr_last_error(), "duplicate");
    EXPECT_EQ(cuemgr_warning_count(), 0);
    EXPECT_EQ(alloc_fail::live_blocks(), before);
    EXPECT_EQ(cuemgr_collection_count(), 1);

    // Without a failure the same rejection records its warning.
    alloc_fail::reset_count();
    EXPECT_EQ(cuemgr_collection_add(second), 4);
    EXPECT_EQ(alloc_fail::count(), 1);
    ASSERT_EQ(cuemgr_warning_count(), 1);
    EXPECT_STREQ(cuemgr_warning(0), "collection: duplicate Index 7 rejected");
}

}  // namespace
