// The WebVTT reader on small files written for each behaviour.
#include "read/sidecar.h"
#include "sidecar_expect.h"

namespace {

using sidecar_test::Case;

// Each case gives a name, the file text and the cues expected from it as start and end in
// milliseconds plus the text lines. Fractions count as decimal places, so 00:01:41.04 is 101 s and
// 40 ms, 101040, not 101004. Two cases pull against each other: a timing line directly under the
// header lines still starts a cue, while one inside a NOTE block must not. The inputs without a
// signature, or with a line break before it, hold a well-formed cue, so their empty result comes
// from the signature check alone.
TEST(ToolVtt, ReadsHeaderBlocksIdentifiersAndTimes) {
    const Case cases[] = {
        {"typical", "WEBVTT\n\n00:00.000 --> 00:01.234\nFirst.\n\n00:02.345 --> 00:03.456\nSecond.\nLine two.\n",
         {{0, 1234, {"First."}}, {2345, 3456, {"Second.", "Line two."}}}},
        {"text after the header and header lines", "WEBVTT - a title\nKind: captions\n\n01:00:00.000 --> 01:00:01.000\nA\n",
         {{3600000, 3601000, {"A"}}}},
        {"NOTE, STYLE and REGION blocks",
         "WEBVTT\n\nNOTE a comment\nover two lines\n\nSTYLE\n::cue { color: red }\n\n"
         "REGION\nid:r1 width:40%\n\nNOTE\n00:00.000 --> 00:09.000 is not a cue\n\n"
         "00:01.000 --> 00:02.000\nA\n",
         {{1000, 2000, {"A"}}}},
        {"identifiers and settings", "WEBVTT\n\nid1\n00:01.000 --> 00:02.000 align:start position:10%\nA\n\n"
                                     "# comment-like id\n00:03.000 --> 00:04.000\tline:0\nB\n",
         {{1000, 2000, {"A"}}, {3000, 4000, {"B"}}}},
        {"CR only endings", "WEBVTT\r\r00:00.000 --> 00:01.234\r\xF0\x9F\x98\x9B\r\xF0\x9F\x98\x9B\r",
         {{0, 1234, {"\xF0\x9F\x98\x9B", "\xF0\x9F\x98\x9B"}}}},
        {"CRLF endings and no final newline", "WEBVTT\r\n\r\n00:01.000 --> 00:02.000\r\nA",
         {{1000, 2000, {"A"}}}},
        {"lenient times", "WEBVTT\n\n00:00 --> 00:01.234\nA\n\n00:01:39 --> 00:01:41.04\nB\n",
         {{0, 1234, {"A"}}, {99000, 101040, {"B"}}}},
        {"a timing line ends the text before it", "WEBVTT\n\n00:01.000 --> 00:02.000\nA\n00:03.000 --> 00:04.000\nB\n",
         {{1000, 2000, {"A"}}, {3000, 4000, {"B"}}}},
        {"no signature, no cues", "00:01.000 --> 00:02.000\nA\n", {}},
        {"the signature must open the text", "\nWEBVTT\n\n00:01.000 --> 00:02.000\nA\n", {}},
        {"a cue right after the header", "WEBVTT\nKind: captions\n00:01.000 --> 00:02.000\nA\n",
         {{1000, 2000, {"A"}}}},
        {"empty", "", {}},
        {"header only", "WEBVTT", {}},
    };
    // The reader is handed over as a function, with the case supplying both its input and the
    // expected cues.
    for (const Case &c : cases) {
        sidecar_test::expect_cues(tool::read_vtt, c);
    }
}

// The first text puts six broken cues between two good ones: wrong start, wrong end, four fraction
// digits, a point with no digits, a one-dash arrow, and an end before its start. Expecting exactly
// A and B shows that the reader picks up again at a later block and that no "Bad" line is attached
// to the cue before it. In the second text a block that never reaches a timing line must vanish
// without taking the next cue along.
TEST(ToolVtt, SkipsACueWithAMalformedTimeAlone) {
    const Case cases[] = {
        {"one of each",
         "WEBVTT\n\n00:00.000 --> 00:01.000\nA\n\n0.0.0 --> 00:05.678\nBad\n\n"
         "00:06.789 --> not-a-timestamp\nBad\n\n00:07.789 --> 00:08.7890\nBad\n\n"
         "00:09.789 --> 00:10.\nBad\n\nid\n00:11.000 -> 00:12.000\nBad\n\n"
         "00:13.000 --> 00:12.000\nBad\n\n00:20.000 --> 00:21.000\nB\n",
         {{0, 1000, {"A"}}, {20000, 21000, {"B"}}}},
        {"identifier without a timing line",
         "WEBVTT\n\nid\nno timing\n\n00:01.000 --> 00:02.000\nA\n", {{1000, 2000, {"A"}}}},
    };
    for (const Case &c : cases) {
        sidecar_test::expect_cues(tool::read_vtt, c);
    }
}

// Every timestamp form, as the end of a cue starting at 0: minutes and seconds of exactly two
// digits below 60, hours of any number of digits or none, seconds alone before a fraction, a
// fraction of one to three digits or none (then the time ends at white space or the line's
// end: "00:01,000" and "00:01.0x00" are no times); nothing else.
TEST(ToolVtt, ReadsTimestampsByTheRulesAndTheirLeniencies) {
    // Worked values: 01:02:03.004 is 3600000 + 120000 + 3000 + 4 = 3723004, and 99999999 hours
    // exceeds 32 bits, so it is held at 2147483647 rather than wrapping or being rejected. What
    // follows a fraction matters only while it is short: 00:00:01.000x is read as 1000 because
    // three digits complete it, but 00:01.5x is rejected, as is a fourth digit. No valid time is
    // negative, which leaves -1 free as the mark for rejection.
    const struct {
        const char *stamp;
        int32_t ms;  // -1: the cue is rejected
    } cases[] = {
        {"00:00:01.000", 1000},      {"00:01.000", 1000},       {"01:02:03.004", 3723004},
        {"0:00:01.000", 1000},       {"123:00:00.000", 442800000}, {"99999999:00:00.000", 2147483647},
        {"00:01:39", 99000},         {"01:39", 99000},          {"00:01.04", 1040},
        {"00:01.5", 1500},           {"00:01:41.04", 101040},   {"00:59.999", 59999},
        {"0", -1},                   {"00", -1},                {"00:0:00.000", -1},
        {"00:000:00.000", -1},       {"00:00:60.000", -1},      {"00:60:00.000", -1},
        {"0:0:0", -1},               {"1:00.000", -1},          {"60:00.000", -1},
        {"00:01.0000", -1},          {"00:01.", -1},            {"00:01,000", -1},
        {"-00:01.000", -1},          {"00:01:02:03.000", -1},   {"00:01.abc", -1},
        {"\v00:01.000", -1},
        {"02.345", 2345},            {"59.999", 59999},         {"02.5", 2500},
        {"60.000", -1},              {"2.345", -1},             {"02", -1},
        {"02.3456", -1},             {"002.345", -1},           {"02.", -1},
        {"00:00:01.0x00", -1},       {"00:01.5x", -1},          {"00:01x", -1},
        {"00:00:01.000x", 1000},     {"00:01.5\f", 1500},      {"\f00:01.000", 1000},
    };
    for (const auto &c : cases) {
        // The start is fixed at 0, so no valid end can precede it: a missing cue can only mean
        // that the end stamp itself was refused.
        const std::string text = std::string("WEBVTT\n\n00:00.000 --> ") + c.stamp + "\nA\n";
        const tool::CueList cues = tool::read_vtt(text);
        if (c.ms < 0) {
            EXPECT_EQ(cues.size(), 0u) << c.stamp;
        } else {
            // This has to be an ASSERT, since the next line indexes the first cue and must not run
            // on an empty list. The streamed stamp tells which row failed, as all rows share this
            // loop.
            ASSERT_EQ(cues.size(), 1u) << c.stamp;
            EXPECT_EQ(cues[0].end_ms, c.ms) << c.stamp;
        }
    }
    // A NUL is read as U+FFFD before the timing line is: after a short fraction it is no end.
    EXPECT_EQ(tool::read_vtt(std::string("WEBVTT\n\n00:00.000 --> 00:00:01.00\0" "0\nA\n", 38)).size(), 0u);
}

// Space, tab and form feed are the timing line's only separators, and may be absent; what
// follows the end time is settings, ignored, even a NUL, which is read as U+FFFD as it is in
// the text.
TEST(ToolVtt, TimingLineSeparatorsAndNul) {
    // The texts containing a NUL are built with an explicit length, because a std::string made
    // from a bare literal would stop at the NUL. The count must follow any edit: 8 bytes of
    // header, 23 of timing line, then NUL, line break, A, line break make 35. The expected text is
    // split before "B" since B is a hex digit and would otherwise be taken into the \xBD escape.
    // Lines before a timing line in the same block are dropped, whether one or several.
    const Case cases[] = {
        {"tabs", "WEBVTT\n\n\t00:01.000\t-->\t00:02.000\tline:0\nA\n", {{1000, 2000, {"A"}}}},
        {"no blanks", "WEBVTT\n\n00:01.000-->00:02.000\nA\n", {{1000, 2000, {"A"}}}},
        {"a vertical tab is no separator", "WEBVTT\n\n00:01.000\v--> 00:02.000\nA\n", {}},
        {"form feeds", "WEBVTT\n\n00:01.000\f-->\f00:02.000\nA\n", {{1000, 2000, {"A"}}}},
        {"a short fraction before the arrow", "WEBVTT\n\n00:01.5-->00:02.000\nA\n", {{1500, 2000, {"A"}}}},
        {"seconds alone at the start", "WEBVTT\n\n02.345 --> 00:03.456\nA\n", {{2345, 3456, {"A"}}}},
        {"NUL after the end time", std::string("WEBVTT\n\n00:01.000 --> 00:02.000\0\nA\n", 35),
         {{1000, 2000, {"A"}}}},
        {"NUL in the text", std::string("WEBVTT\n\n00:01.000 --> 00:02.000\nA\0B\n", 36),
         {{1000, 2000, {"A\xEF\xBF\xBD" "B"}}}},
        {"a second timing line starts a block of its own",
         "WEBVTT\n\nid\nnot a timing line\n00:01.000 --> 00:02.000\nA\n", {{1000, 2000, {"A"}}}},
        {"a line of spaces does not end the block", "WEBVTT\n\n00:01.000 --> 00:02.000\nA\n  \nB\n",
         {{1000, 2000, {"A", "B"}}}},
        {"a cue ending before it starts is dropped", "WEBVTT\n\n00:02.000 --> 00:01.000\nA\n", {}},
    };
    for (const Case &c : cases) {
        sidecar_test::expect_cues(tool::read_vtt, c);
    }
}

// References have to be decoded after tags are removed: were &lt;fourth&gt; decoded first, it
// would be stripped as a tag. Ruby text inside rt and rp is dropped and only the base remains, so
// the second ruby line gives "ab c"; a closing ruby tag also ends an open rt, hence "de". Removing
// a tag leaves the blanks around it, so "A <i" becomes "A " with its trailing space. A cue with no
// text left is not returned. The overlong pair C0 AF yields one U+FFFD per byte, not one for the
// pair.
TEST(ToolVtt, RemovesTagsKeepsRubyBaseTextAndDecodesReferences) {
    const Case cases[] = {
        {"classes, voices and styles",
         "WEBVTT\n\n00:01.000 --> 00:02.000\nThis is the <c.red.caps>third</c> <b><i>one</b></i>.\n"
         "<v.loud Mary>Hi</v> <v  The Frog>there</v> <u>u</u> <lang en>x</lang>\n",
         {{1000, 2000, {"This is the third one.", "Hi there u x"}}}},
        {"timestamps inside the text", "WEBVTT\n\n00:01.000 --> 00:05.000\nOne <00:02.000>two <00:00:03.000>three\n",
         {{1000, 5000, {"One two three"}}}},
        {"ruby", "WEBVTT\n\n00:01.000 --> 00:02.000\nSome <ruby.over>base<rt>over</rt></ruby>.\n"
                 "<ruby>a<rt.x>1</rt>b<rt>2</rt></ruby> <ruby>c<rp>(</rp><rt>3</rt><rp>)</rp></ruby>\n"
                 "<ruby>d<rt>unclosed</ruby>e\n",
         {{1000, 2000, {"Some base.", "ab c", "de"}}}},
        {"references", "WEBVTT\n\n00:01.000 --> 00:02.000\nThe &lt;fourth&gt; &amp;one&nbsp;&#233;&lrm;\n",
         {{1000, 2000, {"The <fourth> &one\xC2\xA0\xC3\xA9\xE2\x80\x8E"}}}},
        {"an unclosed tag runs to the end of the line", "WEBVTT\n\n00:01.000 --> 00:02.000\nA <i\nB\n",
         {{1000, 2000, {"A ", "B"}}}},
        {"a cue of tags only is dropped", "WEBVTT\n\n00:01.000 --> 00:02.000\n<i></i>\n\n00:03.000 --> 00:04.000\nC\n",
         {{3000, 4000, {"C"}}}},
        {"invalid UTF-8", "WEBVTT\n\n00:01.000 --> 00:02.000\n\xC0\xAF\n", {{1000, 2000, {"\xEF\xBF\xBD\xEF\xBF\xBD"}}}},
    };
    for (const Case &c : cases) {
        sidecar_test::expect_cues(tool::read_vtt, c);
    }
}

// Detection looks at the opening signature, not at cues: the bare word is enough, with no timing
// line needed.
TEST(ToolVtt, LooksLikeWebVtt) {
    EXPECT_TRUE(tool::looks_like_vtt("WEBVTT\n"));
    EXPECT_TRUE(tool::looks_like_vtt("WEBVTT"));
    EXPECT_TRUE(tool::looks_like_vtt("\xEF\xBB\xBFWEBVTT\n"));  // a byte order mark left in
    EXPECT_TRUE(tool::looks_like_vtt("WEBVTT - title\r\n"));
    // The signature must be a whole word; the accepted inputs follow it with a space, a line break
    // or the end of the text.
    EXPECT_FALSE(tool::looks_like_vtt("WEBVTTX\n"));
    // A SubRip file has timing lines too, so an arrow must not count as evidence of WebVTT.
    EXPECT_FALSE(tool::looks_like_vtt("1\n00:00:01,000 --> 00:00:02,000\nA\n"));
    EXPECT_FALSE(tool::looks_like_vtt(""));
    // The same rule as in read_vtt, which finds no cues when a line break precedes the signature.
    EXPECT_FALSE(tool::looks_like_vtt("\nWEBVTT\n"));
}

}  // namespace
