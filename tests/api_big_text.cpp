// A text just over 2 GiB, on a 32-bit target: twice its length, or its UTF-16 size, no longer
// fits size_t. Cleaning it must fail cleanly instead of writing past a block whose size
// wrapped; hashing, which needs no block, must take it whole. glibc's malloc refuses a block
// that large on 32 bits, so the text is mapped: one small file of 'a' bytes mapped again and
// again over a reserved range, and a last page with the terminator, so that it costs a
// megabyte of memory however long it is.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cuemgr_test.h"

namespace {

constexpr size_t kChunk = size_t{1} << 20;

// A read-only text of `chunks` MiB of 'a', then `tail` more 'a' bytes and the terminator.
class MappedText {
public:
    MappedText(size_t chunks, size_t tail) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t tail_bytes = (tail + 1 + page - 1) / page * page;
        size_ = chunks * kChunk + tail_bytes;
        void *base = mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (base == MAP_FAILED) return;
        base_ = static_cast<char *>(base);
        std::FILE *file = std::tmpfile();
        if (file == nullptr) return;
        std::vector<char> fill(kChunk, 'a');
        const bool written = std::fwrite(fill.data(), 1, fill.size(), file) == fill.size() && std::fflush(file) == 0;
        for (size_t i = 0; written && i < chunks; ++i) {
            void *at = mmap(base_ + i * kChunk, kChunk, PROT_READ, MAP_SHARED | MAP_FIXED, fileno(file), 0);
            if (at == MAP_FAILED) {
                std::fclose(file);
                return;
            }
        }
        std::fclose(file);  // the mappings keep the file's pages
        if (!written) return;
        char *last = base_ + chunks * kChunk;
        if (mmap(last, tail_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) return;
        std::memset(last, 'a', tail);
        last[tail] = '\0';
        length_ = chunks * kChunk + tail;
    }
    ~MappedText() {
        if (base_ != nullptr) munmap(base_, size_);
    }
    MappedText(const MappedText &) = delete;
    MappedText &operator=(const MappedText &) = delete;

    const char *text() const { return length_ != 0 ? base_ : nullptr; }
    size_t length() const { return length_; }

private:
    char *base_ = nullptr;
    size_t size_ = 0;
    size_t length_ = 0;
};

class BigTextTest : public CuemgrTest {
protected:
    void SetUp() override {
        CuemgrTest::SetUp();
        // On 64 bits these sizes fit and the calls would really allocate gigabytes; the
        // size checks themselves are covered there by unit_checked_size.
        if (sizeof(size_t) > 4) GTEST_SKIP() << "size_t is wider than 32 bits";
    }
};

// 2048 MiB and a page: 2^31 + 4095 bytes. The cleaning's buffer of twice the length plus 8
// first wraps at 2^31 - 4 bytes, which a tail of the text gives; the whole text is longer than
// the largest pointer difference, which the hash must not rely on.
// Two tests, so that they can run side by side: each reads gigabytes under the emulator.
MappedText *map_big_text() {
    static MappedText big(2048, 4095);
    return &big;
}

void expect_mapped(const MappedText &big) {
    ASSERT_NE(big.text(), nullptr) << "could not map a text of just over 2 GiB";
    // Checked through the mapping rather than strlen: the compiler takes every strlen to be
    // below PTRDIFF_MAX, which a text over 2 GiB is not on 32 bits.
    ASSERT_EQ(big.text()[big.length() - 1], 'a');
    ASSERT_EQ(big.text()[big.length()], '\0');
}

TEST_F(BigTextTest, CleaningFailsCleanly) {
    const MappedText &big = *map_big_text();
    ASSERT_NO_FATAL_FAILURE(expect_mapped(big));
    for (size_t length : {(size_t{1} << 31) - 4, (size_t{1} << 31) + 4095}) {
        SCOPED_TRACE(length);
        ASSERT_EQ(cuemgr_clean_line("a{b}c"), 0);
        EXPECT_EQ(cuemgr_clean_line(big.text() + (big.length() - length)), 6);
        EXPECT_STREQ(cuemgr_last_error(), "oom");
        EXPECT_EQ(cuemgr_clean_part_count(), 0);
    }
}

// The hash decodes and hashes in one pass without a buffer, so a text of any length is hashed:
// its value, computed here directly from the two lanes (units alternate between them, all of
// them 'a'), must come out although the length exceeds the largest pointer difference.
TEST_F(BigTextTest, HashingTakesTheWholeText) {
    const MappedText &big = *map_big_text();
    ASSERT_NO_FATAL_FAILURE(expect_mapped(big));
    uint32_t h1 = 5381, h2 = 5381;
    for (size_t i = 0; i < big.length() / 2; ++i) {
        h1 = (h1 * 33u) ^ 'a';
        h2 = (h2 * 33u) ^ 'a';
    }
    if (big.length() % 2 != 0) h1 = (h1 * 33u) ^ 'a';
    const uint32_t combined = h1 + h2 * 1566083941u;
    const int32_t expected =
        combined == 0x80000000u ? 0 : static_cast<int32_t>((combined & 0x80000000u) ? 0u - combined : combined);
    int32_t hash = 77;
    EXPECT_EQ(cuemgr_stable_hash_utf8(big.text(), &hash), 0);
    EXPECT_EQ(hash, expected);
}

}  // namespace
