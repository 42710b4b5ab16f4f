// The warning formatter: a text longer than 511 bytes is cut so that it keeps at most 511
// bytes and no partial UTF-8 character. The collection only formats short warnings, so the
// cut is reached through the internal function.
#include <cstring>
#include <string>

#include "cuemgr_test.h"
#include "engine/tracks/state.h"

namespace {

using WarnfTest = CuemgrTest;

std::string last_warning() {
    const int32_t n = cuemgr_warning_count();
    return n > 0 ? std::string(cuemgr_warning(n - 1)) : std::string("<none>");
}

// `lead` ASCII bytes, then copies of `ch` up to well past the limit. Every split position of
// every character width meets the 511-byte boundary once across the leads 0..3.
TEST_F(WarnfTest, CutKeepsWholeCharacters) {
    const char *chars[] = {"a", "\xc3\xa9", "\xe6\x97\xa5", "\xf0\x9f\x8e\xac"};
    for (const char *ch : chars) {
        const size_t width = std::strlen(ch);
        for (size_t lead = 0; lead < 4; ++lead) {
            SCOPED_TRACE("width " + std::to_string(width) + ", lead " + std::to_string(lead));
            cuemgr_clear();
            std::string text(lead, 'x');
            while (text.size() < 600) text += ch;
            cuemgr::warnf("%s", text.c_str());
            const size_t whole = lead + (511 - lead) / width * width;
            EXPECT_EQ(last_warning(), text.substr(0, whole));
        }
    }
}

// ASCII and bytes that begin no character are cut exactly at the limit.
TEST_F(WarnfTest, ShortAndBoundaryTexts) {
    struct Row {
        std::string text;
        size_t kept;
    };
    const Row rows[] = {
        {"", 0},
        {std::string(511, 'a'), 511},
        {std::string(512, 'a'), 511},
        {std::string(600, '\x80'), 511},                  // bytes of no character: exact cut
        {std::string(600, '\xff'), 511},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text.size());
        cuemgr_clear();
        cuemgr::warnf("%s", row.text.c_str());
        EXPECT_EQ(last_warning(), row.text.substr(0, row.kept));
    }
}

// The format's own arguments are formatted as vsnprintf does, and the list stops at 64.
TEST_F(WarnfTest, FormatsAndCaps) {
    cuemgr::warnf("collection: duplicate Index %d rejected", -5);
    EXPECT_EQ(last_warning(), "collection: duplicate Index -5 rejected");
    for (int i = 1; i < 70; ++i) cuemgr::warnf("w%d", i);
    EXPECT_EQ(cuemgr_warning_count(), 64);
    EXPECT_EQ(last_warning(), "w63");
}

}  // namespace
