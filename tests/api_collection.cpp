// The collection, the primary/secondary selection and the warning list, through the public
// functions only, including how destroy and clear keep them consistent.
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "cuemgr_test.h"

namespace {

// A finalised track with one cue and the given Index (0 derives it from the content).
int32_t finalised(int32_t index, const char *line = "hello") {
    return make_track({{0, 1000, {line}}}, true, "movie.mkv", index);
}

std::vector<int32_t> collection() {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < cuemgr_collection_count(); ++i) ids.push_back(cuemgr_collection_at(i));
    return ids;
}

std::vector<std::string> warnings() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < cuemgr_warning_count(); ++i) out.emplace_back(cuemgr_warning(i));
    return out;
}

// Leaves a message in the buffer that no collection call writes.
void leave_foreign_message() {
    ASSERT_EQ(cuemgr_create("", 0, 0, 0, 0, nullptr), -5);
    ASSERT_STREQ(cuemgr_last_error(), "parent_file_hash required");
}

std::string duplicate_warning(int32_t index) {
    return "collection: duplicate Index " + std::to_string(index) + " rejected";
}

using CollectionAddTest = CuemgrTest;

// Each row builds a state, then offers one id; the result, the message, the collection and
// the warnings afterwards must be exactly as listed. The expected collection is given as
// positions in the list of ids the setup created.
TEST_F(CollectionAddTest, SituationsTable) {
    struct Row {
        const char *name;
        // Builds the state and returns the id to add; may fill `made` with created ids.
        std::function<int32_t(std::vector<int32_t> &made)> setup;
        int32_t code;
        const char *message;
        // Expected collection, as positions in `made`.
        std::vector<int> expect_positions;
        std::vector<std::string> expect_warnings;
    };
    const std::vector<Row> rows = {
        {"not finalised",
         [](std::vector<int32_t> &made) {
             made.push_back(make_track({{0, 10, {"a"}}}, false, "movie.mkv", 7));
             return made[0];
         },
         5, "not finalized", {}, {}},
        {"finalised track is appended",
         [](std::vector<int32_t> &made) {
             made.push_back(finalised(7));
             return made[0];
         },
         0, "", {0}, {}},
        {"same track twice",
         [](std::vector<int32_t> &made) {
             made.push_back(finalised(7));
             EXPECT_EQ(cuemgr_collection_add(made[0]), 0);
             return made[0];
         },
         4, "duplicate", {0}, {duplicate_warning(7)}},
        {"other track with the same index",
         [](std::vector<int32_t> &made) {
             made.push_back(finalised(7, "one"));
             made.push_back(finalised(7, "two"));
             EXPECT_EQ(cuemgr_collection_add(made[0]), 0);
             return made[1];
         },
         4, "duplicate", {0}, {duplicate_warning(7)}},
        {"negative index becomes its absolute value and collides",
         [](std::vector<int32_t> &made) {
             made.push_back(finalised(12, "one"));
             made.push_back(finalised(-12, "two"));
             EXPECT_EQ(cuemgr_collection_add(made[0]), 0);
             return made[1];
         },
         4, "duplicate", {0}, {duplicate_warning(12)}},
        {"duplicate found behind other entries",
         [](std::vector<int32_t> &made) {
             for (int32_t index : {1, 2, 3}) {
                 made.push_back(finalised(index));
                 EXPECT_EQ(cuemgr_collection_add(made.back()), 0);
             }
             made.push_back(finalised(3, "again"));
             return made.back();
         },
         4, "duplicate", {0, 1, 2}, {duplicate_warning(3)}},
        {"same index accepted after the first is destroyed",
         [](std::vector<int32_t> &made) {
             made.push_back(finalised(7, "one"));
             made.push_back(finalised(7, "two"));
             EXPECT_EQ(cuemgr_collection_add(made[0]), 0);
             EXPECT_EQ(cuemgr_destroy(made[0]), 0);
             return made[1];
         },
         0, "", {1}, {}},
        {"same index accepted after the first is removed",
         [](std::vector<int32_t> &made) {
             made.push_back(finalised(7, "one"));
             made.push_back(finalised(7, "two"));
             EXPECT_EQ(cuemgr_collection_add(made[0]), 0);
             EXPECT_EQ(cuemgr_collection_remove(made[0]), 0);
             return made[1];
         },
         0, "", {1}, {}},
        {"id 64", [](std::vector<int32_t> &) { return 64; }, 1, "no such id", {}, {}},
        {"id -1", [](std::vector<int32_t> &) { return -1; }, 1, "no such id", {}, {}},
        {"id INT32_MIN", [](std::vector<int32_t> &) { return INT32_MIN; }, 1, "no such id", {}, {}},
        {"free slot",
         [](std::vector<int32_t> &made) {
             made.push_back(finalised(7));
             EXPECT_EQ(cuemgr_destroy(made[0]), 0);
             made.clear();
             return 0;
         },
         1, "no such id", {}, {}},
        {"not-finalised check comes before the duplicate check",
         [](std::vector<int32_t> &made) {
             made.push_back(finalised(7));
             EXPECT_EQ(cuemgr_collection_add(made[0]), 0);
             made.push_back(make_track({{0, 10, {"a"}}}, false, "movie.mkv", 7));
             return made[1];
         },
         5, "not finalized", {0}, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        reset_library();
        std::vector<int32_t> made;
        const int32_t id = row.setup(made);
        const int32_t index_before = cuemgr_index(id);
        leave_foreign_message();
        EXPECT_EQ(cuemgr_collection_add(id), row.code);
        EXPECT_STREQ(cuemgr_last_error(), row.message);
        std::vector<int32_t> expect;
        for (int pos : row.expect_positions) expect.push_back(made[static_cast<size_t>(pos)]);
        EXPECT_EQ(collection(), expect);
        EXPECT_EQ(warnings(), row.expect_warnings);
        // The track offered is never changed by the call.
        EXPECT_EQ(cuemgr_index(id), index_before);
    }
}

// An Index derived from the content shows in the warning as the getter reports it.
TEST_F(CollectionAddTest, WarningCarriesDerivedIndex) {
    const int32_t id = finalised(0, "derived from this line");
    const int32_t index = cuemgr_index(id);
    ASSERT_GT(index, 0);
    ASSERT_EQ(cuemgr_collection_add(id), 0);
    EXPECT_EQ(cuemgr_collection_add(id), 4);
    ASSERT_EQ(cuemgr_warning_count(), 1);
    EXPECT_EQ(std::string(cuemgr_warning(0)), duplicate_warning(index));
}

// Warnings stop at 64 while duplicates go on being refused; earlier warnings stay in place.
TEST_F(CollectionAddTest, WarningListCapsAt64) {
    const int32_t id = finalised(7);
    ASSERT_EQ(cuemgr_collection_add(id), 0);
    std::vector<const char *> seen;
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(cuemgr_collection_add(id), 4);
        seen.push_back(cuemgr_warning(i));
    }
    ASSERT_EQ(cuemgr_warning_count(), 64);
    leave_foreign_message();
    EXPECT_EQ(cuemgr_collection_add(id), 4);
    EXPECT_STREQ(cuemgr_last_error(), "duplicate");
    EXPECT_EQ(cuemgr_warning_count(), 64);
    for (int32_t i = 0; i < 64; ++i) {
        EXPECT_EQ(cuemgr_warning(i), seen[static_cast<size_t>(i)]);
        EXPECT_EQ(std::string(cuemgr_warning(i)), duplicate_warning(7));
    }
    EXPECT_EQ(cuemgr_warning(-1), nullptr);
    EXPECT_EQ(cuemgr_warning(64), nullptr);
    EXPECT_EQ(cuemgr_warning(INT32_MIN), nullptr);
    EXPECT_EQ(collection(), std::vector<int32_t>{id});
}

// Positions outside the collection read as -1, also on an empty collection.
TEST_F(CollectionAddTest, OutOfRangePositions) {
    EXPECT_EQ(cuemgr_collection_count(), 0);
    EXPECT_EQ(cuemgr_collection_at(0), -1);
    EXPECT_EQ(cuemgr_collection_at(-1), -1);
    EXPECT_EQ(cuemgr_warning(0), nullptr);
    const int32_t id = finalised(3);
    ASSERT_EQ(cuemgr_collection_add(id), 0);
    EXPECT_EQ(cuemgr_collection_at(0), id);
    EXPECT_EQ(cuemgr_collection_at(1), -1);
    EXPECT_EQ(cuemgr_collection_at(-1), -1);
    EXPECT_EQ(cuemgr_collection_at(INT32_MAX), -1);
}

// With all 64 slots finalised under distinct Index numbers every one fits; the 128-entry
// capacity is never the limit.
TEST_F(CollectionAddTest, SixtyFourDistinctTracksAllFit) {
    for (int32_t i = 0; i < 64; ++i) {
        const int32_t id = finalised(i + 1);
        ASSERT_EQ(cuemgr_collection_add(id), 0) << cuemgr_last_error();
    }
    EXPECT_EQ(cuemgr_collection_count(), 64);
    for (int32_t i = 0; i < 64; ++i) EXPECT_EQ(cuemgr_collection_at(i), i);
}

using SelectionTest = CuemgrTest;

// Both setters follow one rule, each for its own variable and without looking at the other.
TEST_F(SelectionTest, SettersTable) {
    struct Setter {
        const char *name;
        int32_t (*set)(int32_t);
        int32_t (*get)();
        int32_t (*other)();
    };
    const Setter setters[] = {
        {"primary", cuemgr_set_primary, cuemgr_primary, cuemgr_secondary},
        {"secondary", cuemgr_set_secondary, cuemgr_secondary, cuemgr_primary},
    };
    for (const Setter &s : setters) {
        SCOPED_TRACE(s.name);
        reset_library();
        const int32_t collected = finalised(4);      // id 0, in the collection
        const int32_t open = make_track({{0, 10, {"x"}}}, false);  // id 1, not finalised
        const int32_t gone = make_track({{0, 10, {"y"}}}, false);  // id 2, destroyed below
        ASSERT_EQ(cuemgr_collection_add(collected), 0);
        ASSERT_EQ(cuemgr_destroy(gone), 0);
        leave_foreign_message();

        struct Row {
            int32_t value;
            int32_t code;
            int32_t stored;  // what the getter reads afterwards
        };
        const Row rows[] = {
            {collected, 0, collected},
            {-1, 0, -1},
            {-7, 0, -7},
            {open, 0, open},          // in use, neither finalised nor collected
            {64, 1, open},            // refused: the value stays
            {gone, 1, open},          // a free slot
            {INT32_MAX, 1, open},
            {INT32_MIN, 0, INT32_MIN},
            {63, 1, INT32_MIN},       // a free slot at the top of the range
            {collected, 0, collected},
        };
        for (const Row &row : rows) {
            SCOPED_TRACE(row.value);
            EXPECT_EQ(s.set(row.value), row.code);
            EXPECT_EQ(s.get(), row.stored);
            EXPECT_EQ(s.other(), -1);
        }
        EXPECT_STREQ(cuemgr_last_error(), "parent_file_hash required");
        EXPECT_EQ(cuemgr_collection_count(), 1);
    }
}

TEST_F(SelectionTest, BothMayNameTheSameTrackAndCloseTracksClearsBoth) {
    const int32_t a = finalised(1);
    const int32_t b = finalised(2);
    ASSERT_EQ(cuemgr_collection_add(a), 0);
    ASSERT_EQ(cuemgr_collection_add(b), 0);
    ASSERT_EQ(cuemgr_set_primary(b), 0);
    ASSERT_EQ(cuemgr_set_secondary(b), 0);
    EXPECT_EQ(cuemgr_primary(), b);
    EXPECT_EQ(cuemgr_secondary(), b);
    leave_foreign_message();
    cuemgr_close_tracks();
    EXPECT_EQ(cuemgr_primary(), -1);
    EXPECT_EQ(cuemgr_secondary(), -1);
    EXPECT_EQ(collection(), (std::vector<int32_t>{a, b}));
    EXPECT_STREQ(cuemgr_last_error(), "parent_file_hash required");
}

using RemoveTest = CuemgrTest;

TEST_F(RemoveTest, MiddleEntryKeepsOrderAndClearsItsSelection) {
    for (int32_t i = 0; i < 10; ++i) finalised(100 + i);
    for (int32_t id : {3, 5, 9}) ASSERT_EQ(cuemgr_collection_add(id), 0);
    ASSERT_EQ(cuemgr_set_primary(5), 0);
    ASSERT_EQ(cuemgr_set_secondary(5), 0);
    leave_foreign_message();

    EXPECT_EQ(cuemgr_collection_remove(5), 0);
    EXPECT_EQ(collection(), (std::vector<int32_t>{3, 9}));
    EXPECT_EQ(cuemgr_primary(), -1);
    EXPECT_EQ(cuemgr_secondary(), -1);

    EXPECT_EQ(cuemgr_collection_remove(5), 1);
    EXPECT_EQ(collection(), (std::vector<int32_t>{3, 9}));
    EXPECT_STREQ(cuemgr_last_error(), "parent_file_hash required");

    // Ends of the list, and the track is still alive and can come back (at the end).
    EXPECT_EQ(cuemgr_collection_remove(9), 0);
    EXPECT_EQ(cuemgr_collection_remove(3), 0);
    EXPECT_EQ(cuemgr_collection_count(), 0);
    EXPECT_EQ(cuemgr_index(5), 105);
    ASSERT_EQ(cuemgr_collection_add(9), 0);
    ASSERT_EQ(cuemgr_collection_add(5), 0);
    EXPECT_EQ(collection(), (std::vector<int32_t>{9, 5}));
}

TEST_F(RemoveTest, NotInCollectionChangesNothing) {
    const int32_t in = finalised(1);
    const int32_t out = finalised(2);
    ASSERT_EQ(cuemgr_collection_add(in), 0);
    ASSERT_EQ(cuemgr_set_primary(out), 0);
    ASSERT_EQ(cuemgr_set_secondary(in), 0);
    for (int32_t id : {out, -1, 64, INT32_MIN, 17}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(cuemgr_collection_remove(id), 1);
        EXPECT_EQ(collection(), std::vector<int32_t>{in});
        EXPECT_EQ(cuemgr_primary(), out);
        EXPECT_EQ(cuemgr_secondary(), in);
    }
    // Removing the secondary's track leaves the primary alone.
    EXPECT_EQ(cuemgr_collection_remove(in), 0);
    EXPECT_EQ(cuemgr_primary(), out);
    EXPECT_EQ(cuemgr_secondary(), -1);
    // On an empty collection every id is absent.
    EXPECT_EQ(cuemgr_collection_remove(in), 1);
    EXPECT_EQ(cuemgr_collection_remove(-1), 1);
}

using LifecycleTest = CuemgrTest;

// Destroying a collected, selected track takes it out of both, keeps the rest in order and
// leaves the warnings it caused where they were.
TEST_F(LifecycleTest, DestroyKeepsOrderAndWarnings) {
    const int32_t a = finalised(1);
    const int32_t b = finalised(2);
    const int32_t c = finalised(3);
    for (int32_t id : {c, a, b}) ASSERT_EQ(cuemgr_collection_add(id), 0);
    ASSERT_EQ(cuemgr_collection_add(a), 4);
    const char *warning = cuemgr_warning(0);
    ASSERT_NE(warning, nullptr);
    ASSERT_EQ(cuemgr_set_primary(a), 0);
    ASSERT_EQ(cuemgr_set_secondary(b), 0);

    ASSERT_EQ(cuemgr_destroy(a), 0);
    EXPECT_EQ(collection(), (std::vector<int32_t>{c, b}));
    EXPECT_EQ(cuemgr_primary(), -1);
    EXPECT_EQ(cuemgr_secondary(), b);
    ASSERT_EQ(cuemgr_warning_count(), 1);
    EXPECT_EQ(cuemgr_warning(0), warning);
    EXPECT_EQ(std::string(warning), duplicate_warning(1));

    // A selected track outside the collection leaves the selection when destroyed.
    const int32_t loose = make_track({{0, 10, {"z"}}}, false);
    ASSERT_EQ(loose, a);  // the freed slot is handed out again
    ASSERT_EQ(cuemgr_set_primary(loose), 0);
    ASSERT_EQ(cuemgr_destroy(loose), 0);
    EXPECT_EQ(cuemgr_primary(), -1);
    EXPECT_EQ(collection(), (std::vector<int32_t>{c, b}));
}

TEST_F(LifecycleTest, ClearEmptiesEverythingAndTheLibraryWorksAgain) {
    const int32_t a = finalised(1);
    ASSERT_EQ(cuemgr_collection_add(a), 0);
    ASSERT_EQ(cuemgr_collection_add(a), 4);
    ASSERT_EQ(cuemgr_set_primary(a), 0);
    ASSERT_EQ(cuemgr_set_secondary(-7), 0);

    cuemgr_clear();
    EXPECT_EQ(cuemgr_collection_count(), 0);
    EXPECT_EQ(cuemgr_collection_at(0), -1);
    EXPECT_EQ(cuemgr_warning_count(), 0);
    EXPECT_EQ(cuemgr_warning(0), nullptr);
    EXPECT_EQ(cuemgr_primary(), -1);
    EXPECT_EQ(cuemgr_secondary(), -1);

    // The same Index is accepted again, and a new duplicate starts the warnings from 0.
    const int32_t again = finalised(1);
    EXPECT_EQ(cuemgr_collection_add(again), 0);
    EXPECT_EQ(cuemgr_collection_add(again), 4);
    EXPECT_EQ(warnings(), std::vector<std::string>{duplicate_warning(1)});
}

}  // namespace
