// States of the collection that the public functions cannot reach (64 track slots keep it far
// from its 128 entries, and destroy keeps it free of dead ids), set up directly in the shared
// state to show the checks that guard them.
#include <string>

#include "cuemgr_test.h"
#include "engine/tracks/state.h"

namespace {

using CollectionStateTest = CuemgrTest;

// A full collection refuses a new Index with "collection full", but a duplicate Index is
// reported first.
TEST_F(CollectionStateTest, DuplicateIsReportedBeforeFull) {
    const int32_t held = make_track({{0, 10, {"a"}}}, true, "p", 5);
    const int32_t same = make_track({{0, 10, {"b"}}}, true, "p", 5);
    const int32_t other = make_track({{0, 10, {"c"}}}, true, "p", 6);
    for (int32_t &entry : cuemgr::g_coll) entry = held;
    cuemgr::g_coll_n = cuemgr::kMaxCollection;

    EXPECT_EQ(cuemgr_collection_add(same), 4);
    EXPECT_STREQ(cuemgr_last_error(), "duplicate");
    EXPECT_EQ(cuemgr_warning_count(), 1);

    EXPECT_EQ(cuemgr_collection_add(other), 6);
    EXPECT_STREQ(cuemgr_last_error(), "collection full");
    EXPECT_EQ(cuemgr_collection_count(), 128);
    EXPECT_EQ(cuemgr_warning_count(), 1);

    // One place free: the new Index goes to the end.
    cuemgr::g_coll_n = 127;
    EXPECT_EQ(cuemgr_collection_add(other), 0);
    EXPECT_STREQ(cuemgr_last_error(), "");
    EXPECT_EQ(cuemgr_collection_at(127), other);
}

// Entries that name no live track are left out of "items" but still counted.
TEST_F(CollectionStateTest, SummarySkipsEntriesWithoutTrack) {
    const int32_t live = make_track({{0, 10, {"a"}}}, true, "p", 5);
    const int32_t freed = make_track({{0, 10, {"b"}}}, true, "p", 6);
    ASSERT_EQ(cuemgr_destroy(freed), 0);
    const int32_t entries[] = {-1, live, 64, freed, INT32_MIN};
    int32_t n = 0;
    for (int32_t id : entries) cuemgr::g_coll[static_cast<size_t>(n++)] = id;
    cuemgr::g_coll_n = n;

    const std::string expect = std::string(R"({"collection_count":5,"primary":-1,"secondary":-1,)") +
                               R"("items":[{"id":0,"index":5,"file_hash":")" +
                               cuemgr_file_hash(live) +
                               R"(","parent":"p","cues":1,"lang1":"","lang2":"","delay_ms":0}]})";
    EXPECT_EQ(std::string(cuemgr_result_json()), expect);
    cuemgr::g_coll_n = 0;
}

}  // namespace
