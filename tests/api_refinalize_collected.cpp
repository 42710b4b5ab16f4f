// A repeated finalisation derives an Index that came out 0 anew; for a track in the collection
// that must not give it the Index of another collected track.
#include <climits>

#include "cuemgr_test.h"

namespace {

class RefinalizeCollected : public CuemgrTest {
protected:
    // Two tracks with the same content: the first given -2147483648 (settled to 0), the second
    // given 0 (derived from the content). Both are collected.
    void SetUp() override {
        CuemgrTest::SetUp();
        zero_ = make_track({{0, 10, {"same"}}}, true, "p", INT32_MIN);
        derived_ = make_track({{0, 10, {"same"}}}, true, "p", 0);
        ASSERT_EQ(cuemgr_index(zero_), 0);
        ASSERT_NE(cuemgr_index(derived_), 0);
    }
    int32_t zero_ = -1, derived_ = -1;
};

TEST_F(RefinalizeCollected, KeepsItsIndexWhenTheDerivedOneIsTaken) {
    ASSERT_EQ(cuemgr_collection_add(zero_), 0);
    ASSERT_EQ(cuemgr_collection_add(derived_), 0);
    EXPECT_EQ(cuemgr_finalize(zero_), 0);
    EXPECT_EQ(cuemgr_index(zero_), 0);
    EXPECT_NE(cuemgr_index(zero_), cuemgr_index(derived_));
    EXPECT_EQ(cuemgr_collection_count(), 2);
}

TEST_F(RefinalizeCollected, DerivesItAnewOtherwise) {
    // Not collected: derived anew, and then refused as a duplicate.
    ASSERT_EQ(cuemgr_collection_add(derived_), 0);
    EXPECT_EQ(cuemgr_finalize(zero_), 0);
    EXPECT_EQ(cuemgr_index(zero_), cuemgr_index(derived_));
    EXPECT_EQ(cuemgr_collection_add(zero_), 4);

    // Collected with no other track holding the derived Index: derived anew as well.
    cuemgr_clear();
    SetUp();
    ASSERT_EQ(cuemgr_collection_add(zero_), 0);
    EXPECT_EQ(cuemgr_finalize(zero_), 0);
    EXPECT_EQ(cuemgr_index(zero_), cuemgr_index(derived_));
    EXPECT_EQ(cuemgr_collection_count(), 1);
}

}  // namespace
