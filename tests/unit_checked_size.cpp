// Block sizes that would wrap or pass the largest block are refused before any allocation, on
// 32-bit targets (where size_t wraps at 4 GiB) exactly as on 64-bit ones.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "engine/tracks/memory.h"
#include "stable/checked_size.h"

namespace {

using cuemgr::block_bytes;
using cuemgr::kMaxBlockBytes;

TEST(CheckedSize, BlockBytesAtTheLimits) {
    struct Case {
        const char *what;
        size_t count, each, extra;
        bool fits;
        size_t bytes;
    };
    const size_t half = SIZE_MAX / 2 + 1;  // times 2 is exactly 2^width, which wraps to 0
    const Case cases[] = {
        {"nothing", 0, 8, 0, true, 0},
        {"extra only", 0, 8, 8, true, 8},
        {"text doubled plus 8", 100, 2, 8, true, 208},
        {"largest block", kMaxBlockBytes, 1, 0, true, kMaxBlockBytes},
        {"largest block from its parts", kMaxBlockBytes - 8, 1, 8, true, kMaxBlockBytes},
        {"one byte past the largest", kMaxBlockBytes, 1, 1, false, 0},
        {"product wraps to zero", half, 2, 0, false, 0},
        {"product wraps to a small size", half + 4, 2, 8, false, 0},
        {"sum wraps", SIZE_MAX, 1, 1, false, 0},
        {"largest count of units", kMaxBlockBytes / 2, 2, 0, true, kMaxBlockBytes - 1},
        {"one unit more", kMaxBlockBytes / 2 + 1, 2, 0, false, 0},
        {"text of 2^31 - 4 bytes doubled", (SIZE_MAX >> 1) - 3, 2, 8, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        size_t bytes = 12345;
        EXPECT_EQ(block_bytes(c.count, c.each, c.extra, &bytes), c.fits);
        EXPECT_EQ(bytes, c.fits ? c.bytes : 12345u);
    }
}

// An element whose size times 2048 is exactly 2^width: a capacity of 2048 wraps to a block of
// zero bytes, which malloc would grant.
struct Wide {
    unsigned char bytes[kMaxBlockBytes / 1024 + 1];
};
static_assert(sizeof(Wide) == (SIZE_MAX / 2048) + 1);

TEST(CheckedSize, GrowArrayRefusesAWrappedCapacity) {
    cuemgr::GrowArray<Wide> wide;
    EXPECT_FALSE(wide.reserve_exact(2048));
    EXPECT_FALSE(wide.reserve_exact(INT32_MAX));
    EXPECT_EQ(wide.capacity(), 0);
    EXPECT_EQ(wide.data(), nullptr);
    EXPECT_FALSE(wide.reserve_one(2048));
    EXPECT_EQ(wide.capacity(), 0);

    // Ordinary growth still works.
    cuemgr::GrowArray<int64_t> small;
    ASSERT_TRUE(small.reserve_exact(4));
    EXPECT_EQ(small.capacity(), 4);
}

TEST(CheckedSize, CopyOfTheLongestLengthFailsCleanly) {
    // A length whose terminator would wrap the size is refused before anything is read.
    const char text[] = "abc";
    EXPECT_FALSE(cuemgr::dup_bytes(text, SIZE_MAX));
    cuemgr::OwnedText copy = cuemgr::dup_bytes(text, 2);
    ASSERT_TRUE(copy);
    EXPECT_STREQ(copy.get(), "ab");
}

}  // namespace
