// The ASS/SSA reader on small scripts written for each behaviour.
#include "read/sidecar.h"
#include "sidecar_expect.h"

namespace {

using sidecar_test::Case;

// Feeds short ASS and SSA scripts, held as strings, to tool::read_ass and compares the cues that
// come back. Each Case is a label, a script and the expected cues as start, end (both in
// milliseconds) and lines, and sidecar_test::expect_cues does the comparing. The last test asks
// tool::looks_like_ass whether a text is such a script at all. Many cases start with this header;
// its ScriptType matters, because it decides what a soft break turns into.
const std::string kHead =
    "[Script Info]\nTitle: t\nScriptType: v4.00+\n\n"
    "[V4+ Styles]\nFormat: Name, Fontname, Fontsize\nStyle: Default,Arial,20\n\n";

// Columns are found by the names in the Format line, not by place: with End before Start, the
// times 3 s and 1 s still give 1000 to 3000. Text comes last and takes the rest of the line,
// commas included, so "a,b,,c" stays whole. A line with too few fields is dropped without harming
// the next one, and Dialogue lines count only inside the Events section.
TEST(ToolAss, ReadsEventsByTheirOwnFormatLine) {
    const Case cases[] = {
        {"the usual ten fields",
         kHead + "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
                 "Dialogue: 0,0:00:01.00,0:00:02.50,Default,,0,0,0,,Hello, world.\n",
         {{1000, 2500, {"Hello, world."}}}},
        {"six fields", kHead + "[Events]\nFormat: Layer, Start, End, Style, Name, Text\n"
                               "Dialogue: 0,0:00:00.00,0:00:01.23,Default ,Olly,This is the first subtitle{ignored}.\n",
         {{0, 1230, {"This is the first subtitle{ignored}."}}}},
        {"three fields in another order, no styles section",
         "[Events]\nFormat: End, Start, Text\nDialogue: 0:00:03.00,0:00:01.00,a,b,,c\n",
         {{1000, 3000, {"a,b,,c"}}}},
        {"no Format line takes the usual fields",
         "[Events]\nDialogue: Marked=0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Text\n",
         {{1000, 2000, {"Text"}}}},
        {"comments, other kinds and other sections skipped",
         kHead + "[Events]\nFormat: Layer, Start, End, Text\n; a comment\n"
                 "Comment: 0,0:00:01.00,0:00:02.00,Hidden\nPicture: 0,0:00:01.00,0:00:02.00,x.png\n"
                 "Dialogue: 0,0:00:03.00,0:00:04.00,Shown\n\n[Fonts]\nfontname: a.ttf\n"
                 "Dialogue: 0,0:00:05.00,0:00:06.00,Not an event\n\n[Graphics]\nfilename: b.png\n",
         {{3000, 4000, {"Shown"}}}},
        {"keys and sections without case, CRLF",
         "[EVENTS]\r\nformat: Layer, START, end, Text\r\ndialogue: 0,0:00:01.00,0:00:02.00,A\r\n",
         {{1000, 2000, {"A"}}}},
        {"CR only, no final newline", "[Events]\rFormat: Layer, Start, End, Text\rDialogue: 0,0:00:01.00,0:00:02.00,A",
         {{1000, 2000, {"A"}}}},
        {"too few fields", "[Events]\nFormat: Layer, Start, End, Style, Text\nDialogue: 0,0:00:01.00,0:00:02.00\n"
                           "Dialogue: 0,0:00:03.00,0:00:04.00,Default,B\n",
         {{3000, 4000, {"B"}}}},
        {"a Format line without times reads nothing",
         "[Events]\nFormat: Layer, Style, Text\nDialogue: 0,Default,A\n", {}},
        {"empty", "", {}},
    };
    for (const Case &c : cases) {
        sidecar_test::expect_cues(tool::read_ass, c);
    }
}

// The digits after the seconds are read by their number: up to two are hundredths, so ".5" is 50
// ms and "01:00:00.5" becomes 3600050, while three are milliseconds, so ".250" is 250 ms. A colon
// may stand in for the point. Of the nine events in the second case two survive: an unreadable,
// blank or negative time, or an end not after its start, costs that event alone. An end too large
// for 32 bits becomes 2147483647.
TEST(ToolAss, ReadsTimesLenientlyAndSkipsBadEventsAlone) {
    const Case cases[] = {
        {"time forms",
         "[Events]\nFormat: Layer, Start, End, Text\n"
         "Dialogue: 0,0:00:04:56,0:00:08:90,colon before hundredths\n"
         "Dialogue: 0,01:00:00.00,01:00:00.5,two hour digits, one of hundredths\n"
         "Dialogue: 0,  0:00:01.00 , 0:00:02.00  ,spaces around\n"
         "Dialogue: 0,0:00:01.000,0:00:01.250,milliseconds\n",
         {{4560, 8900, {"colon before hundredths"}},
          {3600000, 3600050, {"two hour digits, one of hundredths"}},
          {1000, 2000, {"spaces around"}},
          {1000, 1250, {"milliseconds"}}}},
        {"bad events",
         "[Events]\nFormat: Layer, Start, End, Style, Name, Text\n"
         "Dialogue: 0,Invalid,0:00:01.23,Default,Olly,Non-integer start.\n"
         "Dialogue: 0,0:00:02.34,Invalid,Default,Olly,Non-integer end.\n"
         "Dialogue: 0,0:00:04:56,0:00:08:90,Default,Olly,Kept, with a comma.\n"
         "Dialogue: 0,          ,0:00:10:90,Default,Olly,Empty start.\n"
         "Dialogue: 0,0:00:12:90,          ,Default,Olly,Empty end.\n"
         "Dialogue: 0,0:00:13:90,0:00:13:90,Default,Olly,Equal.\n"
         "Dialogue: 0,0:00:15:90,0:00:14:90,Default,Olly,End before start.\n"
         "Dialogue: 0,-0:00:01.00,0:00:14:90,Default,Olly,Negative.\n"
         "Dialogue: 0,0:00:16:56,0:00:17:90,Default,Olly,Last.\n",
         {{4560, 8900, {"Kept, with a comma."}}, {16560, 17900, {"Last."}}}},
        {"huge hours clamp", "[Events]\nFormat: Start, End, Text\nDialogue: 0:00:00.00,99999999999:00:00.00,A\n",
         {{0, 2147483647, {"A"}}}},
    };
    for (const Case &c : cases) {
        sidecar_test::expect_cues(tool::read_ass, c);
    }
}

// A backslash-n becomes a space when the script says v4.00+ and does not set WrapStyle 2; in the
// other headers tried here it becomes a hard break, \N. A backslash-h becomes a no-break space
// (bytes C2 A0) in the text but stays as it is inside braces.
TEST(ToolAss, TurnsSoftBreaksAndHardSpacesAsTheHeaderSays) {
    // One event shared by the header cases, so only the header can make their results differ. The
    // doubled backslashes reach the reader as single ones; "\n" is a real line end.
    const std::string events =
        "[Events]\nFormat: Layer, Start, End, Text\n"
        "Dialogue: 0,0:00:01.00,0:00:02.00,{\\an8}one \\nsoft\\Nhard\\hspace{\\fnArial\\h}\n";
    // The first result has two spaces after "one": the one already there and the one made from the
    // break.
    const Case cases[] = {
        {"ASS: \\n is a space", kHead + events,
         {{1000, 2000, {"{\\an8}one  soft\\Nhard\xC2\xA0space{\\fnArial\\h}"}}}},
        {"SSA v4 by its script type", "[Script Info]\nScriptType: v4.00\n\n" + events,
         {{1000, 2000, {"{\\an8}one \\Nsoft\\Nhard\xC2\xA0space{\\fnArial\\h}"}}}},
        {"SSA v4 by its styles section", "[V4 Styles]\nFormat: Name\nStyle: Default\n\n" + events,
         {{1000, 2000, {"{\\an8}one \\Nsoft\\Nhard\xC2\xA0space{\\fnArial\\h}"}}}},
        {"WrapStyle 2", "[Script Info]\nScriptType: v4.00+\nWrapStyle: 2\n\n" + events,
         {{1000, 2000, {"{\\an8}one \\Nsoft\\Nhard\xC2\xA0space{\\fnArial\\h}"}}}},
        {"a script that does not say what it is", "[V4+ Styles]\nFormat: Name\nStyle: Default\n\n" + events,
         {{1000, 2000, {"{\\an8}one \\Nsoft\\Nhard\xC2\xA0space{\\fnArial\\h}"}}}},
        {"invalid UTF-8 replaced", "[Events]\nFormat: Start, End, Text\nDialogue: 0:00:01.00,0:00:02.00,a\xFF\n",
         {{1000, 2000, {"a\xEF\xBF\xBD"}}}},
        {"an event without text is dropped", "[Events]\nFormat: Start, End, Text\nDialogue: 0:00:01.00,0:00:02.00,  \n",
         {}},
    };
    for (const Case &c : cases) {
        sidecar_test::expect_cues(tool::read_ass, c);
    }
}

// A section heading is enough, in any case and after comments or blank lines, and an Events
// section does without Script Info. WebVTT, SRT and empty text must be turned down.
TEST(ToolAss, LooksLikeAssOrSsa) {
    EXPECT_TRUE(tool::looks_like_ass(kHead));
    EXPECT_TRUE(tool::looks_like_ass("\xEF\xBB\xBF" + kHead));  // a byte order mark left in
    EXPECT_TRUE(tool::looks_like_ass("; comment\n\n[script info]\n"));
    EXPECT_TRUE(tool::looks_like_ass("[Events]\nFormat: Start, End, Text\n"));
    EXPECT_FALSE(tool::looks_like_ass("WEBVTT\n"));
    EXPECT_FALSE(tool::looks_like_ass("1\n00:00:01,000 --> 00:00:02,000\n"));
    EXPECT_FALSE(tool::looks_like_ass(""));
}

}  // namespace
