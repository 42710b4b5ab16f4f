// The WebVTT reader on small files written for each behaviour.
#include "read/sidecar.h"
#include "sidecar_expect.h"

namespace {

using sidecar_test::Case;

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
        {"lenient times", "WEBVTT\n\n00:00 --> 00:01.234\nA\n\n02.345 --> 00:03.456\nB\n",
         {{0, 1234, {"A"}}, {2345, 3456, {"B"}}}},
        {"a timing line ends the text before it", "WEBVTT\n\n00:01.000 --> 00:02.000\nA\n00:03.000 --> 00:04.000\nB\n",
         {{1000, 2000, {"A"}}, {3000, 4000, {"B"}}}},
        {"no header", "00:01.000 --> 00:02.000\nA\n", {{1000, 2000, {"A"}}}},
        {"a cue right after the header", "WEBVTT\nKind: captions\n00:01.000 --> 00:02.000\nA\n",
         {{1000, 2000, {"A"}}}},
        {"empty", "", {}},
        {"header only", "WEBVTT", {}},
    };
    for (const Case &c : cases) {
        sidecar_test::expect_cues(tool::read_vtt, c);
    }
}

TEST(ToolVtt, SkipsACueWithAMalformedTimeAlone) {
    const Case cases[] = {
        {"one of each",
         "WEBVTT\n\n00:00.000 --> 00:01.000\nA\n\n0.0.0 --> 00:05.678\nBad\n\n"
         "00:06.789 --> not-a-timestamp\nBad\n\n00:07.789 --> 00:08.7890\nBad\n\n"
         "00:09.789 --> 00:10.78\nBad\n\nid\n00:11.000 -> 00:12.000\nBad\n\n"
         "00:13.000 --> 00:12.000\nBad\n\n00:20.000 --> 00:21.000\nB\n",
         {{0, 1000, {"A"}}, {20000, 21000, {"B"}}}},
        {"identifier without a timing line",
         "WEBVTT\n\nid\nno timing\n\n00:01.000 --> 00:02.000\nA\n", {{1000, 2000, {"A"}}}},
    };
    for (const Case &c : cases) {
        sidecar_test::expect_cues(tool::read_vtt, c);
    }
}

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

TEST(ToolVtt, LooksLikeWebVtt) {
    EXPECT_TRUE(tool::looks_like_vtt("WEBVTT\n"));
    EXPECT_TRUE(tool::looks_like_vtt("WEBVTT"));
    EXPECT_TRUE(tool::looks_like_vtt("\xEF\xBB\xBFWEBVTT\n"));  // a byte order mark left in
    EXPECT_TRUE(tool::looks_like_vtt("WEBVTT - title\r\n"));
    EXPECT_FALSE(tool::looks_like_vtt("WEBVTTX\n"));
    EXPECT_FALSE(tool::looks_like_vtt("1\n00:00:01,000 --> 00:00:02,000\nA\n"));
    EXPECT_FALSE(tool::looks_like_vtt(""));
}

}  // namespace
