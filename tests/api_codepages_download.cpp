// The 140 encoding names and the download pass-through.
#include <climits>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cuemgr_test.h"

namespace {

// Checks two separate parts of the public interface: a fixed, ordered list of encoding names, and
// a download call that hands its arguments to a registered backend. The name tests compare the
// library's list with a table held here and show that lookups neither use nor change the last
// error. The download tests register a function with a context pointer, call through the library,
// then read what the function stored in that context. Many tests first plant an error message with
// a failing destroy, so that clearing it or keeping it can be seen.
class CodepagesTest : public CuemgrTest {};
class DownloadTest : public CuemgrTest {};

// Ten names stand in each row, so a position is row times ten plus column, both from 0:
// Windows-1252 in row 4, column 3 is 43. Order and letter case both matter, because the test
// compares each position exactly.
const char *const kNames[140] = {
    "IBM037", "IBM437", "IBM500", "ASMO-708", "DOS-720", "ibm737", "ibm775", "ibm850", "ibm852", "IBM855",
    "ibm857", "IBM00858", "IBM860", "ibm861", "DOS-862", "IBM863", "IBM864", "IBM865", "cp866", "ibm869",
    "IBM870", "windows-874", "cp875", "shift_jis", "gb2312", "ks_c_5601-1987", "big5", "IBM1026", "IBM01047", "IBM01140",
    "IBM01141", "IBM01142", "IBM01143", "IBM01144", "IBM01145", "IBM01146", "IBM01147", "IBM01148", "IBM01149", "utf-16",
    "utf-16BE", "windows-1250", "windows-1251", "Windows-1252", "windows-1253", "windows-1254", "windows-1255", "windows-1256", "windows-1257", "windows-1258",
    "Johab", "macintosh", "x-mac-japanese", "x-mac-chinesetrad", "x-mac-korean", "x-mac-arabic", "x-mac-hebrew", "x-mac-greek", "x-mac-cyrillic", "x-mac-chinesesimp",
    "x-mac-romanian", "x-mac-ukrainian", "x-mac-thai", "x-mac-ce", "x-mac-icelandic", "x-mac-turkish", "x-mac-croatian", "utf-32", "utf-32BE", "x-Chinese-CNS",
    "x-cp20001", "x-Chinese-Eten", "x-cp20003", "x-cp20004", "x-cp20005", "x-IA5", "x-IA5-German", "x-IA5-Swedish", "x-IA5-Norwegian", "us-ascii",
    "x-cp20261", "x-cp20269", "IBM273", "IBM277", "IBM278", "IBM280", "IBM284", "IBM285", "IBM290", "IBM297",
    "IBM420", "IBM423", "IBM424", "x-EBCDIC-KoreanExtended", "IBM-Thai", "koi8-r", "IBM871", "IBM880", "IBM905", "IBM00924",
    "EUC-JP", "x-cp20936", "x-cp20949", "cp1025", "koi8-u", "iso-8859-1", "iso-8859-2", "iso-8859-3", "iso-8859-4", "iso-8859-5",
    "iso-8859-6", "iso-8859-7", "iso-8859-8", "iso-8859-9", "iso-8859-13", "iso-8859-15", "x-Europa", "iso-8859-8-i", "iso-2022-jp", "csISO2022JP",
    "iso-2022-jp", "iso-2022-kr", "x-cp50227", "euc-jp", "EUC-CN", "euc-kr", "hz-gb-2312", "GB18030", "x-iscii-de", "x-iscii-be",
    "x-iscii-ta", "x-iscii-te", "x-iscii-as", "x-iscii-or", "x-iscii-ka", "x-iscii-ma", "x-iscii-gu", "x-iscii-pa", "utf-7", "utf-8",
};

TEST_F(CodepagesTest, TheWholeListByPosition) {
    ASSERT_EQ(cuemgr_codepage_count(), 140);
    std::set<std::string> distinct;
    for (int32_t i = 0; i < 140; ++i) {
        // This has to stop the test on null, because the set below builds a std::string from the
        // pointer.
        ASSERT_NE(cuemgr_codepage(i), nullptr) << i;
        EXPECT_STREQ(cuemgr_codepage(i), kNames[i]) << i;
        // The same constant every time.
        EXPECT_EQ(cuemgr_codepage(i), cuemgr_codepage(i));
        distinct.insert(cuemgr_codepage(i));
    }
    // One name repeats (118 and 120); the pair that differs only in case stays two names.
    EXPECT_EQ(distinct.size(), 139u);
    EXPECT_STREQ(cuemgr_codepage(118), cuemgr_codepage(120));
    EXPECT_STREQ(cuemgr_codepage(100), "EUC-JP");
    EXPECT_STREQ(cuemgr_codepage(123), "euc-jp");
}

TEST_F(CodepagesTest, OutOfRangeAndStateless) {
    for (int32_t i : {-1, 140, 141, INT32_MAX, INT32_MIN, -140}) EXPECT_EQ(cuemgr_codepage(i), nullptr) << i;
    // Destroying an unused id leaves a known message, which the lookups that follow, one valid and
    // one out of range, must not disturb.
    EXPECT_EQ(cuemgr_destroy(3), 1);
    EXPECT_EQ(cuemgr_codepage(0), cuemgr_codepage(0));
    EXPECT_EQ(cuemgr_codepage(-1), nullptr);
    EXPECT_STREQ(cuemgr_last_error(), "no such id");
    cuemgr_clear();
    EXPECT_EQ(cuemgr_codepage_count(), 140);
    EXPECT_STREQ(cuemgr_codepage(139), "utf-8");
    // A name from the list is stored on a track as a copy, like any other text.
    const int32_t id = cuemgr_create("p", 0, 0, 0, 0, nullptr);
    EXPECT_EQ(cuemgr_set_encoding(id, cuemgr_codepage(43)), 0);
    EXPECT_STREQ(cuemgr_encoding(id), "Windows-1252");
    // EXPECT_NE on two char pointers compares addresses, not text, so this holds only if the track
    // has its own storage.
    EXPECT_NE(cuemgr_encoding(id), cuemgr_codepage(43));
}

// What a backend saw.
struct Seen {
    // Lets a test prove that a refused call never reached the backend.
    int calls = 0;
    void *ctx = nullptr;
    void *first = nullptr;
    void *second = nullptr;
    void *third = nullptr;
    // Set by the test before the call; the backend returns it unchanged.
    int32_t result = 0;
};

// The context must point to a live Seen. Nothing here writes the library's error text, so whatever
// a test reads afterwards was left by the download call itself.
int32_t recording_backend(void *ctx, void *first, void *second, void *third) {
    Seen *seen = static_cast<Seen *>(ctx);
    ++seen->calls;
    seen->ctx = ctx;
    seen->first = first;
    seen->second = second;
    seen->third = third;
    return seen->result;
}

// All four null and non-null pairs give the same message, so a missing backend is reported ahead
// of missing arguments.
TEST_F(DownloadTest, WithoutABackend) {
    int a = 0, b = 0;
    for (void *second : {static_cast<void *>(nullptr), static_cast<void *>(&a)}) {
        for (void *third : {static_cast<void *>(nullptr), static_cast<void *>(&b)}) {
            EXPECT_EQ(cuemgr_download(nullptr, second, third), 5);
            EXPECT_STREQ(cuemgr_last_error(), "no download backend");
        }
    }
    // Unregistering brings the message back.
    Seen seen;
    cuemgr_set_download_fn(recording_backend, &seen);
    EXPECT_EQ(cuemgr_download(&a, &a, &b), 0);
    // A null function unregisters even when the context is not null.
    cuemgr_set_download_fn(nullptr, &seen);
    EXPECT_EQ(cuemgr_download(&a, &a, &b), 5);
    EXPECT_STREQ(cuemgr_last_error(), "no download backend");
    EXPECT_EQ(seen.calls, 1);
}

// The code is 5, as it is without a backend; only the empty message tells the two cases apart.
TEST_F(DownloadTest, MissingArgumentsAreRefusedWithoutAMessage) {
    Seen seen;
    cuemgr_set_download_fn(recording_backend, &seen);
    int a = 0;
    const struct {
        void *second, *third;
    } cases[] = {{nullptr, &a}, {&a, nullptr}, {nullptr, nullptr}};
    for (const auto &c : cases) {
        ASSERT_EQ(cuemgr_destroy(9), 1);  // a message the call must remove
        EXPECT_EQ(cuemgr_download(&a, c.second, c.third), 5);
        EXPECT_STREQ(cuemgr_last_error(), "");
    }
    EXPECT_EQ(seen.calls, 0);
}

TEST_F(DownloadTest, ArgumentsAndResultPassThrough) {
    Seen seen;
    cuemgr_set_download_fn(recording_backend, &seen);
    int x = 0, y = 0, z = 0;
    // The 5 here comes from the backend although it equals the refusal code, and the extremes show
    // that results are not clamped.
    for (int32_t result : {0, 5, -1, INT32_MAX, INT32_MIN, 2}) {
        seen.result = result;
        ASSERT_EQ(cuemgr_destroy(9), 1);
        EXPECT_EQ(cuemgr_download(&x, &y, &z), result);
        EXPECT_STREQ(cuemgr_last_error(), "");
        EXPECT_EQ(seen.ctx, &seen);
        EXPECT_EQ(seen.first, &x);
        EXPECT_EQ(seen.second, &y);
        EXPECT_EQ(seen.third, &z);
    }
    // A null first argument is handed on as it is.
    seen.result = 3;
    // The last two pointers are swapped compared with the loop, so values left from an earlier
    // call could not pass.
    EXPECT_EQ(cuemgr_download(nullptr, &z, &y), 3);
    EXPECT_EQ(seen.first, nullptr);
    EXPECT_EQ(seen.second, &z);
    EXPECT_EQ(seen.third, &y);
    // Six calls in the loop and one with the null first argument.
    EXPECT_EQ(seen.calls, 7);
}

TEST_F(DownloadTest, RegistrationIsReadAnewAndSurvivesClear) {
    Seen one, two;
    int a = 0;
    cuemgr_set_download_fn(recording_backend, &one);
    cuemgr_set_download_fn(recording_backend, &two);
    EXPECT_EQ(cuemgr_download(nullptr, &a, &a), 0);
    // The second registration replaced the first, function and context together.
    EXPECT_EQ(one.calls, 0);
    EXPECT_EQ(two.calls, 1);
    cuemgr_clear();
    EXPECT_EQ(cuemgr_download(nullptr, &a, &a), 0);
    EXPECT_EQ(two.calls, 2);
}

// A backend that calls back into the library: what it leaves in the buffer stays there.
int32_t reentrant_backend(void *, void *, void *, void *) { return cuemgr_destroy(50); }

// The failed destroy gives both the 1 and the message. The message survives only because the
// download call empties the buffer before it runs the backend, not after.
TEST_F(DownloadTest, BackendMayCallTheLibrary) {
    cuemgr_set_download_fn(reentrant_backend, nullptr);
    int a = 0;
    EXPECT_EQ(cuemgr_download(nullptr, &a, &a), 1);
    EXPECT_STREQ(cuemgr_last_error(), "no such id");
}

}  // namespace
