// Cleaning of styled subtitle lines: override blocks, hard breaks and the split into parts.
#include <string>
#include <vector>

#include "cuemgr_test.h"

namespace {

class CleanTest : public CuemgrTest {};

std::vector<std::string> held_parts() {
    std::vector<std::string> parts;
    for (int32_t i = 0; i < cuemgr_clean_part_count(); ++i) {
        const char *part = cuemgr_clean_part(i);
        EXPECT_NE(part, nullptr) << "part " << i;
        parts.emplace_back(part != nullptr ? part : "<null>");
    }
    return parts;
}

struct CleanCase {
    const char *what;
    const char *line;
    std::vector<std::string> parts;
};

TEST_F(CleanTest, LinesGiveTheirPlainParts) {
    const CleanCase cases[] = {
        {"empty line", "", {""}},
        {"plain line", "Hello there", {"Hello there"}},
        {"hard break", "A\\NB", {"A", "B"}},
        {"hard break at the end", "A\\N", {"A", ""}},
        {"block before", "{\\an8}Top", {" Top"}},
        {"blocks at both ends", "{\\i1}word{\\i0}", {" word "}},
        {"line of blocks only", "{\\b1}{\\i1}", {"  "}},
        {"unmatched opening brace", "{open A\\NB", {"{open A", "B"}},
        {"lone opening brace", "{", {"{"}},
        {"closing brace alone", "a}b", {"a}b"}},
        {"nested braces", "x{a{b}c}d", {"x c}d"}},
        {"hard break inside a block", "x{\\N}y", {"x y"}},
        {"line feed inside a block", "x{a\nb}y", {"x y"}},
        {"block spanning a hard break", "A\\N{\\c}B\\NC", {"A", " B", "C"}},
        {"lowercase n", "a\\nb", {"a\\nb"}},
        {"trailing backslash", "end\\", {"end\\"}},
        {"two backslashes before N", "a\\\\Nb", {"a\\", "b"}},
        {"backslash before brace block", "a\\{x}b", {"a\\ b"}},
        {"CR before LF", "a\r\nb", {"a\r", "b"}},
        {"line feeds split", "a\n\nb\n", {"a", "", "b", ""}},
        {"other markup stays", "<i>x</i> &amp;", {"<i>x</i> &amp;"}},
        {"multi-byte text", "{\\b1}Привет\\N世界", {" Привет", "世界"}},
    };
    for (const CleanCase &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(cuemgr_clean_line(c.line), 0);
        EXPECT_STREQ(cuemgr_last_error(), "");
        EXPECT_EQ(held_parts(), c.parts);
        EXPECT_EQ(cuemgr_clean_part(cuemgr_clean_part_count()), nullptr);
    }
}

TEST_F(CleanTest, SeventyBreaksKeepTheFirstSixtyFourParts) {
    std::string line = "p0";
    for (int i = 1; i <= 70; ++i) line += "\\Np" + std::to_string(i);
    ASSERT_EQ(cuemgr_clean_line(line.c_str()), 0);
    EXPECT_STREQ(cuemgr_last_error(), "");
    ASSERT_EQ(cuemgr_clean_part_count(), 64);
    EXPECT_STREQ(cuemgr_clean_part(0), "p0");
    EXPECT_STREQ(cuemgr_clean_part(63), "p63");
    EXPECT_EQ(cuemgr_clean_part(64), nullptr);

    // Exactly 64 pieces are all kept; the next cleaning replaces them.
    line = "q0";
    for (int i = 1; i < 64; ++i) line += "\nq" + std::to_string(i);
    ASSERT_EQ(cuemgr_clean_line(line.c_str()), 0);
    ASSERT_EQ(cuemgr_clean_part_count(), 64);
    EXPECT_STREQ(cuemgr_clean_part(63), "q63");
}

// The rewrite by its definition: a "{" opens a block when a "}" follows anywhere after it in the
// line (the first such "}" closes it), "\\N" is a break; everything else is copied. Whether a
// "}" follows is read from the position of the last one, so the reference stays linear on long
// lines. The rewritten line is split at every line feed, at most 64 parts.
std::vector<std::string> reference_parts(const std::string &line) {
    const size_t last_close = line.rfind('}');
    std::string out;
    for (size_t i = 0; i < line.size();) {
        if (line.compare(i, 2, "\\N") == 0) {
            out += '\n';
            i += 2;
        } else if (line[i] == '{' && last_close != std::string::npos && last_close > i) {
            out += ' ';
            i = line.find('}', i + 1) + 1;
        } else {
            out += line[i++];
        }
    }
    std::vector<std::string> parts;
    size_t from = 0;
    while (parts.size() < 64) {
        const size_t lf = out.find('\n', from);
        parts.push_back(out.substr(from, lf == std::string::npos ? std::string::npos : lf - from));
        if (lf == std::string::npos) break;
        from = lf + 1;
    }
    return parts;
}

std::string repeated(const std::string &unit, size_t times) {
    std::string s;
    s.reserve(unit.size() * times);
    for (size_t i = 0; i < times; ++i) s += unit;
    return s;
}

// Long lines of opening braces that close late or never: after the last "}" every "{" is
// plain text. These lines once took a search to the end of the line per brace.
TEST_F(CleanTest, LongLinesOfUnclosedBracesCleanAsTheReference) {
    const size_t mb = size_t{1} << 20;
    const struct {
        const char *what;
        std::string line;
    } cases[] = {
        {"a megabyte of opening braces", std::string(mb, '{')},
        {"a megabyte of closed blocks", repeated("{a}", mb / 3)},
        {"braces closed once at the very end", std::string(mb, '{') + "}"},
        {"closed blocks, then unclosed braces", repeated("{a}", 1000) + std::string(mb, '{')},
        {"unclosed braces, then one block, then more", std::string(1000, '{') + "x}" + std::string(mb, '{') + "tail"},
        {"text between unclosed braces", repeated("ab{", mb / 3)},
        {"stray closing braces before the opening ones", repeated("}", 1000) + repeated("{x", mb / 2)},
        {"breaks among unclosed braces", repeated("{\\N", 100) + std::string(mb, '{')},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(cuemgr_clean_line(c.line.c_str()), 0) << c.what;
        const std::vector<std::string> expected = reference_parts(c.line);
        const std::vector<std::string> got = held_parts();
        ASSERT_EQ(got.size(), expected.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i] == expected[i]) << c.what << ", part " << i;
    }
}

TEST_F(CleanTest, NullLineReleasesThePreviousParts) {
    ASSERT_EQ(cuemgr_clean_line("a\\Nb\\Nc"), 0);
    ASSERT_EQ(cuemgr_clean_part_count(), 3);
    EXPECT_EQ(cuemgr_clean_line(nullptr), 5);
    EXPECT_STREQ(cuemgr_last_error(), "null");
    EXPECT_EQ(cuemgr_clean_part_count(), 0);
    EXPECT_EQ(cuemgr_clean_part(0), nullptr);
    // The getters leave the message alone.
    EXPECT_STREQ(cuemgr_last_error(), "null");

    // A later success empties the message.
    ASSERT_EQ(cuemgr_clean_line("x"), 0);
    EXPECT_STREQ(cuemgr_last_error(), "");
}

TEST_F(CleanTest, PartGettersOutOfRangeGiveNull) {
    EXPECT_EQ(cuemgr_clean_part_count(), 0);
    EXPECT_EQ(cuemgr_clean_part(0), nullptr);
    ASSERT_EQ(cuemgr_clean_line("a\\Nb"), 0);
    for (int32_t i : {-1, 2, 3, 63, 64, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(cuemgr_clean_part(i), nullptr) << i;
    }
    EXPECT_STREQ(cuemgr_clean_part(1), "b");
}

TEST_F(CleanTest, ClearReleasesThePartsAndDestroyDoesNot) {
    int32_t id = make_track({{0, 1000, {"x"}}});
    ASSERT_EQ(cuemgr_clean_line("a\\Nb"), 0);
    ASSERT_EQ(cuemgr_destroy(id), 0);
    EXPECT_EQ(cuemgr_clean_part_count(), 2);
    EXPECT_STREQ(cuemgr_clean_part(0), "a");
    cuemgr_clear();
    EXPECT_EQ(cuemgr_clean_part_count(), 0);
    EXPECT_EQ(cuemgr_clean_part(0), nullptr);
}

}  // namespace
