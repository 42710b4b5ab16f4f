// The SubRip reader on small files written for each behaviour.
#include "read/sidecar.h"
#include "sidecar_expect.h"

namespace {

using sidecar_test::Case;

// Two numbered blocks, the first with two text lines, ending in one newline and no blank line. The
// ReadsBlocksLeniently and LooksLikeSubRip tests both use it, so a change here changes what both
// of them check.
const std::string kTwo =
    "1\n00:00:01,000 --> 00:00:02,500\nFirst line.\nSecond line.\n\n"
    "2\n00:00:03,000 --> 00:00:04,000\nSecond cue.\n";

// Expected times are in milliseconds. A short fraction is filled up on the right, so "01,08" is
// 1080 and "03.5" is 3500. With one colon the fields are minutes and seconds, so "01:02" is 62000,
// while "1:00:00.001" is 3600001.
TEST(ToolSrt, ReadsBlocksLeniently) {
    // Each case gives a name, the bytes of the file and the expected cues in file order. A timing
    // line can start a cue without a blank line before it. A number just above such a line belongs
    // to the new block, so the "2" after "A" must not show up as text.
    const Case cases[] = {
        {"typical", kTwo, {{1000, 2500, {"First line.", "Second line."}}, {3000, 4000, {"Second cue."}}}},
        {"no final newline", "1\n00:00:01,000 --> 00:00:02,000\nEnd", {{1000, 2000, {"End"}}}},
        {"CRLF", "1\r\n00:00:01,000 --> 00:00:02,000\r\nA\r\nB\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nC\r\n",
         {{1000, 2000, {"A", "B"}}, {3000, 4000, {"C"}}}},
        {"CR only", "1\r00:00:01,000 --> 00:00:02,000\rA\rB\r\r2\r00:00:03,000 --> 00:00:04,000\rC\r",
         {{1000, 2000, {"A", "B"}}, {3000, 4000, {"C"}}}},
        {"trailing white space", "1  \n00:00:01,000 --> 00:00:02,000   \nA \t\n  \n",
         {{1000, 2000, {"A"}}}},
        {"a file without sequence numbers",
         "00:00:01,000 --> 00:00:02,000\nA\n\n00:00:03,000 --> 00:00:04,000\nB\n"
         "00:00:05,000 --> 00:00:06,000\nC\n",
         {{1000, 2000, {"A"}}, {3000, 4000, {"B"}}, {5000, 6000, {"C"}}}},
        {"short fractions", "1\n00:00:01,08 --> 00:00:02,50\nA\n\n2\n00:00:03.5 --> 00:00:04.7\nB\n",
         {{1080, 2500, {"A"}}, {3500, 4700, {"B"}}}},
        {"dot before milliseconds, no hours, no milliseconds",
         "1\n00:01.500 --> 00:02.750\nA\n\n2\n01:02 --> 01:03\nB\n\n3\n1:00:00.001 --> 1:00:01,000\nC\n",
         {{1500, 2750, {"A"}}, {62000, 63000, {"B"}}, {3600001, 3601000, {"C"}}}},
        {"three-digit seconds and coordinates after the end",
         "1\n00:00:013,567 --> 00:00:14,901 X1:10 X2:20\nA\n", {{13567, 14901, {"A"}}}},
        {"blank lines before and between", "\n\n\n1\n00:00:01,000 --> 00:00:02,000\nA\n\n\n\n",
         {{1000, 2000, {"A"}}}},
        {"missing blank line before the next block",
         "1\n00:00:01,000 --> 00:00:02,000\nA\n2\n00:00:03,000 --> 00:00:04,000\nB\n",
         {{1000, 2000, {"A"}}, {3000, 4000, {"B"}}}},
        {"an arrow in the text is text", "1\n00:00:01,000 --> 00:00:02,000\nleft --> right\n",
         {{1000, 2000, {"left --> right"}}}},
        {"empty file", "", {}},
        {"white space only", " \n\r\n\t", {}},
    };
    for (const Case &c : cases) {
        sidecar_test::expect_cues(tool::read_srt, c);
    }
}

// A rejected block takes its own text with it, and reading goes on at the next block.
TEST(ToolSrt, SkipsABrokenBlockAloneKeepingItsNeighbours) {
    // Some cases differ from readable ones only in context. Two-digit fractions are read when both
    // times have them, but ",000 --> ,90" mixes lengths and is refused. A block without a number
    // is read in a file that has none, but lost once the file's first block is numbered.
    const Case cases[] = {
        // More than three digits would push the time seconds ahead if read as milliseconds.
        {"four millisecond digits",
         "1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n00:00:03,000 --> 00:00:03,4560\nBad\n\n"
         "3\n00:00:05,000 --> 00:00:06,000\nC\n",
         {{1000, 2000, {"A"}}, {5000, 6000, {"C"}}}},
        {"fractions of different lengths",
         "1\n00:00:03,000 --> 00:00:04,90\nBad\n\n2\n00:00:05,000 --> 00:00:06,000\nC\n",
         {{5000, 6000, {"C"}}}},
        {"a block without its number in a numbered file",
         "1\n00:00:01,000 --> 00:00:02,000\nA\n\n00:00:03,000 --> 00:00:04,000\nLost\nLost\n\n"
         "3\n00:00:05,000 --> 00:00:06,000\nC\n",
         {{1000, 2000, {"A"}}, {5000, 6000, {"C"}}}},
        {"negative times",
         "1\n-0:00:04,567 --> -0:00:03,456\nBad\n\n2\n-00:00:02,345 --> 00:00:01,234\nBad\nBad\n\n"
         "3\n00:00:05,000 --> 00:00:06,000\nC\n",
         {{5000, 6000, {"C"}}}},
        {"missing timing line",
         "1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\nLost text.\nMore lost text.\n\n"
         "3\n00:00:05,000 --> 00:00:06,000\nC\n",
         {{1000, 2000, {"A"}}, {5000, 6000, {"C"}}}},
        {"end before start", "1\n00:00:02,000 --> 00:00:01,000\nBad\n\n2\n00:00:05,000 --> 00:00:06,000\nC\n",
         {{5000, 6000, {"C"}}}},
        {"garbage times", "1\n00:00:aa,000 --> 00:00:02,000\nBad\n\n1\n00:00:01,000 --> \nBad\n\n"
                          "2\n0:0:0:0,000 --> 00:00:06,000\nBad\n",
         {}},
        {"a block of text only is skipped", "Just a line.\n\n1\n00:00:05,000 --> 00:00:06,000\nC\n",
         {{5000, 6000, {"C"}}}},
    };
    for (const Case &c : cases) {
        sidecar_test::expect_cues(tool::read_srt, c);
    }
}

// Decoded references are not taken for tags: "&lt;&gt;" ends up as the text "<>". Only known,
// closed tags go, so "<bold>" and an unfinished "<i" stay as written.
TEST(ToolSrt, RemovesTagsDecodesReferencesAndKeepsAssBlocks) {
    // "&#233;" and "&#xE9;" name the same character and both give the bytes C3 A9. The expected
    // literal is split before "b" because a hex escape takes in every hex digit that follows, and
    // "\xA0b" would be one escape too large for a char. A cue left without text is dropped,
    // whether it held only tags or nothing.
    const Case cases[] = {
        {"formatting tags",
         "1\n00:00:01,000 --> 00:00:02,000\n<i>This</i> is <B>the</B> <u>first</u> <font color=\"#ff0000\">one</font>.\n",
         {{1000, 2000, {"This is the first one."}}}},
        {"a tag across lines",
         "1\n00:00:01,000 --> 00:00:02,000\n<i>[ticks]\nsecond</i>\n", {{1000, 2000, {"[ticks]", "second"}}}},
        {"unknown tags and lone brackets are text",
         "1\n00:00:01,000 --> 00:00:02,000\n<3 a<b <bold> x < y <i\n", {{1000, 2000, {"<3 a<b <bold> x < y <i"}}}},
        {"references",
         "1\n00:00:01,000 --> 00:00:02,000\n&amp; &lt;&gt; &quot;&apos; a&nbsp;b &#233; &#xE9; &#X1F61B;\n",
         {{1000, 2000, {"& <> \"' a\xC2\xA0" "b \xC3\xA9 \xC3\xA9 \xF0\x9F\x98\x9B"}}}},
        {"unknown or broken references stay",
         "1\n00:00:01,000 --> 00:00:02,000\nAT&T &copy; &#; &#x; &#65 &amp\n",
         {{1000, 2000, {"AT&T &copy; &#; &#x; &#65 &amp"}}}},
        {"out-of-range references become U+FFFD",
         "1\n00:00:01,000 --> 00:00:02,000\n&#0; &#xD800; &#x110000; &#99999999999;\n",
         {{1000, 2000, {"\xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD"}}}},
        {"ASS blocks are left for the library",
         "1\n00:00:01,000 --> 00:00:02,000\n{\\an8}Top {\\i1}line{\\i0}\n",
         {{1000, 2000, {"{\\an8}Top {\\i1}line{\\i0}"}}}},
        {"a cue whose text is only tags is dropped",
         "1\n00:00:01,000 --> 00:00:02,000\n<i></i>\n\n2\n00:00:03,000 --> 00:00:04,000\n\n"
         "3\n00:00:05,000 --> 00:00:06,000\nC\n",
         {{5000, 6000, {"C"}}}},
    };
    for (const Case &c : cases) {
        sidecar_test::expect_cues(tool::read_srt, c);
    }
}

// 596:31:23,647 is 2147483 seconds and 647 milliseconds, exactly the largest signed 32-bit value,
// so the start just fits and the end clamps to it. The cue then has equal start and end and is
// still kept, unlike one that ends before it starts.
TEST(ToolSrt, KeepsEveryLineValidUtf8AndEveryTimeIn32Bits) {
    // A sequence cut short gives one U+FFFD, as "\xE2\x82" does, but the encoded surrogate
    // "\xED\xA0\x80" gives three, one for each byte. The NUL case passes its length, 36, because a
    // string built from the bare literal would stop at the NUL. Editing that text means counting
    // again.
    const Case cases[] = {
        {"invalid bytes", "1\n00:00:01,000 --> 00:00:02,000\nA\xFF" "B\xC3\n\xE2\x82 \xED\xA0\x80\n",
         {{1000, 2000, {"A\xEF\xBF\xBD" "B\xEF\xBF\xBD", "\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}}}},
        {"NUL bytes dropped", std::string("1\n00:00:01,000 --> 00:00:02,000\nA\0B\n", 36),
         {{1000, 2000, {"AB"}}}},
        {"huge hours clamp", "1\n596:31:23,647 --> 99999999999999999999:00:00,000\nA\n",
         {{2147483647, 2147483647, {"A"}}}},
    };
    for (const Case &c : cases) {
        sidecar_test::expect_cues(tool::read_srt, c);
    }
}

// The start of the text decides. Blank lines, a missing number and dots in the times do not count
// against it.
TEST(ToolSrt, LooksLikeSubRip) {
    EXPECT_TRUE(tool::looks_like_srt(kTwo));
    EXPECT_TRUE(tool::looks_like_srt("\xEF\xBB\xBF" + kTwo));  // a byte order mark left in
    EXPECT_TRUE(tool::looks_like_srt("\r\n00:00:01.000 --> 00:00:02.000\r\nA"));
    // The timing line alone would do, as the case above shows. The header in front of it makes
    // this another format.
    EXPECT_FALSE(tool::looks_like_srt("WEBVTT\n\n00:01.000 --> 00:02.000\nA\n"));
    EXPECT_FALSE(tool::looks_like_srt("[Script Info]\nTitle: x\n"));
    EXPECT_FALSE(tool::looks_like_srt(""));
    // A good block further down is not enough when other text comes first.
    EXPECT_FALSE(tool::looks_like_srt("Hello\n1\n00:00:01,000 --> 00:00:02,000\n"));
}

}  // namespace
