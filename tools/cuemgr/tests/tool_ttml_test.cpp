// The TTML reader on small documents written for each behaviour: namespaces, time expressions
// and rates, time containment and sequences, text, pictures, languages and refused documents.
#include <sys/resource.h>

#include <chrono>
#include <string>

#include "read/ttml.h"
#include "sidecar_expect.h"

namespace {

using sidecar_test::Case;

// The cues of a document that must be read.
tool::CueList cues_of(std::string_view text) {
    // The check is an EXPECT because an ASSERT returns without a value and does not compile in a
    // function that returns one. A refused document is therefore reported here and the caller goes
    // on with whatever list it gets.
    tool::TtmlDocument doc = tool::read_ttml(text);
    EXPECT_EQ(doc.error, "");
    // The move is needed: a returned local is moved by itself, but a member of a local would be
    // copied.
    return std::move(doc.cues);
}

// A document of TTML's namespace with the given attributes on <tt> and this body.
std::string doc(const std::string &body, const std::string &tt_attributes = "") {
    // The ttp and tts prefixes are bound here so that a case can use them without declaring them.
    // A case must not declare either again in tt_attributes, since a repeated attribute makes the
    // document ill-formed.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tt xmlns=\"http://www.w3.org/ns/ttml\" "
           "xmlns:ttp=\"http://www.w3.org/ns/ttml#parameter\" xmlns:tts=\"http://www.w3.org/ns/ttml#styling\" " +
           tt_attributes + ">\n<body>\n" + body + "\n</body>\n</tt>\n";
}

TEST(ToolTtml, ReadsEveryNamespaceAndPrefixAndLeavesForeignElementsOut) {
    // A foreign element takes its whole subtree with it, even where TTML elements stand inside:
    // the paragraph C within n:div makes no cue, and the span within n:note adds no text. What
    // counts is the namespace a prefix is bound to, not its spelling, so an unprefixed span is
    // foreign where the default namespace is urn:other. A region that is not defined, like
    // "nowhere", does not hide its paragraph.
    const Case cases[] = {
        {"TTML", doc("<div><p begin=\"1s\" end=\"2s\">A</p></div>"), {{1000, 2000, {"A"}}}},
        {"DFXP 2006/10", "<tt xmlns=\"http://www.w3.org/2006/10/ttaf1\"><body><div><p begin=\"1s\" end=\"2s\">A</p>"
                         "</div></body></tt>", {{1000, 2000, {"A"}}}},
        {"DFXP 2006/04", "<tt xmlns=\"http://www.w3.org/2006/04/ttaf1\"><body><p begin=\"1s\" end=\"2s\">A</p>"
                         "</body></tt>", {{1000, 2000, {"A"}}}},
        {"no namespace", "<tt><body><div><p begin=\"1s\" end=\"2s\">A</p></div></body></tt>", {{1000, 2000, {"A"}}}},
        {"a prefix", "<tt:tt xmlns:tt=\"http://www.w3.org/ns/ttml\"><tt:body><tt:div><tt:p begin=\"1s\" end=\"2s\">A"
                     "<tt:br/>B</tt:p></tt:div></tt:body></tt:tt>", {{1000, 2000, {"A", "B"}}}},
        {"another prefix, a default namespace of another vocabulary",
         "<x:tt xmlns=\"urn:other\" xmlns:x=\"http://www.w3.org/ns/ttml\"><x:body><x:p begin=\"1s\" end=\"2s\">A"
         "<span>hidden</span></x:p></x:body></x:tt>", {{1000, 2000, {"A"}}}},
        {"foreign elements with their content",
         doc("<div><p begin=\"1s\" end=\"2s\" xmlns:n=\"urn:notes\">A <n:note>not shown <span>either</span></n:note>B"
             "<metadata>hidden</metadata></p><n:div xmlns:n=\"urn:x\"><p begin=\"3s\" end=\"4s\">C</p></n:div></div>"),
         {{1000, 2000, {"A B"}}}},
        {"metadata, regions and styles are no text",
         "<tt xmlns=\"http://www.w3.org/ns/ttml\" xmlns:ttm=\"http://www.w3.org/ns/ttml#metadata\"><head>"
         "<ttm:title>Title</ttm:title><styling><style xml:id=\"s\"/></styling><layout><region xml:id=\"r\"/>"
         "</layout></head><body><div><p begin=\"1s\" end=\"2s\" region=\"nowhere\"><ttm:desc>d</ttm:desc>A"
         "<set begin=\"0s\" tts:color=\"red\" xmlns:tts=\"http://www.w3.org/ns/ttml#styling\"/></p></div></body></tt>",
         {{1000, 2000, {"A"}}}},
        {"a prefix bound to the XML namespace, as some files have",
         "<tt xmlns=\"http://www.w3.org/ns/ttml\" xmlns:id=\"http://www.w3.org/XML/1998/namespace\"><body>"
         "<p id:id=\"p1\" begin=\"1s\" end=\"2s\">A</p></body></tt>", {{1000, 2000, {"A"}}}},
        {"an unbound prefix makes a foreign element",
         doc("<p begin=\"1s\" end=\"2s\">A<q:span>B</q:span></p>"), {{1000, 2000, {"A"}}}},
    };
    for (const Case &c : cases) sidecar_test::expect_cues(cues_of, c);
}

// Every time expression form, as the end of a paragraph beginning at 0 in a document of the
// given rates: clock times, with a fraction or frames and sub-frames, and offsets in every
// metric; -1 when the expression is invalid, which drops the paragraph (and nothing else).
TEST(ToolTtml, ReadsEveryTimeExpressionWithTheDocumentsRates) {
    // With no rates given, 30 frames make a second and one tick is a second, so 45f is 1500 ms and
    // 3t is 3000 ms. A frame rate without a tick rate makes a tick one sub-frame: at 25 frames of
    // 2 sub-frames, 100t is 100 / 50 = 2 seconds.
    const struct {
        const char *rates;
        const char *time;
        // Halves round up: 1.2345 s is 1234.5 ms and gives 1235, and 15 frames at 30 * 1000 / 1001
        // per second are 500.5 ms and give 501. The multiplier bears on frames alone, so
        // 00:00:01:00 stays 1000 at that rate. Sub-frames are parts of a frame: 12.2 with 4
        // sub-frames is 12.5 frames, which at 25 per second is 500 ms.
        int32_t ms;
    } cases[] = {
        {"", "00:00:01", 1000},          {"", "01:02:03", 3723000},          {"", "123:00:00", 442800000},
        {"", "00:00:01.5", 1500},        {"", "00:00:01.2345", 1235},        {"", "  00:00:02.000 ", 2000},
        {"", "00:00:01:15", 1500},       {"", "1.5h", 5400000},              {"", "2m", 120000},
        {"", "3.25s", 3250},             {"", "250ms", 250},                 {"", "45f", 1500},
        {"", "3t", 3000},                {"", "0.5t", 500},
        {"ttp:frameRate=\"25\"", "00:00:01:05", 1200},
        {"ttp:frameRate=\"25\"", "50f", 2000},
        {"ttp:frameRate=\"50\" ttp:frameRateMultiplier=\"1000 1001\"", "50000f", 1001000},
        {"ttp:frameRate=\"30\" ttp:frameRateMultiplier=\"1000 1001\"", "00:00:01:00", 1000},
        {"ttp:frameRate=\"30\" ttp:frameRateMultiplier=\"1000 1001\"", "00:00:00:15", 501},
        {"ttp:frameRate=\"25\" ttp:subFrameRate=\"4\"", "00:00:00:12.2", 500},
        {"ttp:tickRate=\"10000000\"", "25000000t", 2500},
        {"ttp:tickRate=\"100\"", "101t", 1010},
        // Without a tick rate, ticks are sub-frames when a frame rate is given, else seconds.
        {"ttp:frameRate=\"25\" ttp:subFrameRate=\"2\"", "100t", 2000},
        {"ttp:frameRate=\"25\"", "50t", 2000},
        // Rates that are not positive integers leave TTML's defaults.
        {"ttp:frameRate=\"0\"", "30f", 1000},
        {"ttp:frameRate=\"2x\" ttp:tickRate=\"-5\"", "30f", 1000},
        {"ttp:frameRateMultiplier=\"1000\"", "30f", 1000},
        // Not TTML's syntax.
        {"", "0:00:01", -1},             {"", "00:0:01", -1},                {"", "00:60:00", -1},
        {"", "00:00:60", -1},            {"", "1", -1},                      {"", "-1s", -1},
        {"", "", -1},                    {"", "1.s", -1},                    {"", "1x", -1},
        {"", "00:00:01.", -1},           {"", "00:00:01:5", -1},             {"", "00:00:01:05.", -1},
        {"", "00:05", -1},               {"", "1 s", -1},                    {"", "1S", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.rates) + " " + c.time);
        // Paragraph B is the same in each document and valid, so it shows whether a bad time in A
        // harms its neighbour. Both begin at 0, which makes the end of A the time under test.
        const std::string text = doc(std::string("<div><p begin=\"0s\" end=\"") + c.time +
                                         "\">A</p><p begin=\"0s\" end=\"9s\">B</p></div>",
                                     c.rates);
        const tool::CueList cues = cues_of(text);
        if (c.ms < 0) {
            ASSERT_EQ(cues.size(), 1u);
            // The end of 9000 tells that the cue left over is B and not A with some fallback end.
            EXPECT_EQ(cues[0].end_ms, 9000);
        } else {
            // A is expected at index 0 even where it ends long after B, as with 123:00:00 against
            // 9 seconds.
            ASSERT_EQ(cues.size(), 2u);
            EXPECT_EQ(cues[0].end_ms, c.ms);
        }
    }
    // The parameters of the DFXP draft's namespace are read as TTML's.
    const tool::CueList dfxp = cues_of(
        "<tt xmlns=\"http://www.w3.org/2006/10/ttaf1\" xmlns:ttp=\"http://www.w3.org/2006/10/ttaf1#parameter\" "
        "ttp:frameRate=\"25\"><body><p begin=\"25f\" end=\"50f\">A</p></body></tt>");
    ASSERT_EQ(dfxp.size(), 1u);
    // The numbers show that the frame rate was taken: 25 frames at 25 per second are 1000 ms,
    // while the default rate of 30 would give 833.
    EXPECT_EQ(dfxp[0].start_ms, 1000);
    EXPECT_EQ(dfxp[0].end_ms, 2000);
}

TEST(ToolTtml, TimesAreOnTheParentsClockAndContainedInIt) {
    // An element's begin and end both count from its parent's begin. In the first case the inner
    // division runs from 10 + 2 to 10 + 5 seconds, and A, which has no times, fills it: 12000 to
    // 15000. In the second case A would run from 11 to 15 seconds and is cut at the division's end
    // of 12, while B would begin at 13 and so makes no cue at all.
    const Case cases[] = {
        {"nested divisions add their begins",
         doc("<div begin=\"10s\"><div begin=\"2s\" end=\"5s\"><p>A</p></div><p begin=\"1s\" end=\"2s\">B</p></div>"),
         {{12000, 15000, {"A"}}, {11000, 12000, {"B"}}}},
        {"the division cuts what goes beyond it",
         doc("<div begin=\"10s\" end=\"12s\"><p begin=\"1s\" end=\"5s\">A</p><p begin=\"3s\" end=\"4s\">B</p></div>"),
         {{11000, 12000, {"A"}}}},
        {"the body's begin and end hold too",
         "<tt xmlns=\"http://www.w3.org/ns/ttml\"><body begin=\"5s\" dur=\"10s\"><div><p begin=\"0s\" end=\"20s\">"
         "A</p></div></body></tt>",
         {{5000, 15000, {"A"}}}},
        {"a span shows only for its own time: the paragraph is cut where its text changes",
         doc("<p begin=\"0s\" end=\"10s\">A <span begin=\"2s\" end=\"4s\">B</span> C</p>"),
         {{0, 2000, {"A C"}}, {2000, 4000, {"A B C"}}, {4000, 10000, {"A C"}}}},
        {"a timed line break",
         doc("<p begin=\"0s\" end=\"4s\">A<br begin=\"1s\" end=\"2s\"/>B</p>"),
         {{0, 1000, {"AB"}}, {1000, 2000, {"A", "B"}}, {2000, 4000, {"AB"}}}},
        {"spans that leave the same text join into one cue",
         doc("<p begin=\"0s\" end=\"6s\">A<span begin=\"1s\" end=\"2s\"> </span><span begin=\"3s\" end=\"4s\">B"
             "</span></p>"),
         {{0, 3000, {"A"}}, {3000, 4000, {"AB"}}, {4000, 6000, {"A"}}}},
        {"a span out of its paragraph's time shows nothing",
         doc("<p begin=\"1s\" end=\"2s\">A<span begin=\"5s\">B</span></p>"), {{1000, 2000, {"A"}}}},
        {"overlapping paragraphs are overlapping cues",
         doc("<div><p begin=\"10s\" end=\"25s\">A</p><p begin=\"15s\" end=\"20s\">B</p><p begin=\"16s\" end=\"28s\">C"
             "</p></div>"),
         {{10000, 25000, {"A"}}, {15000, 20000, {"B"}}, {16000, 28000, {"C"}}}},
        {"a paragraph ending before it begins shows nothing",
         doc("<p begin=\"5s\" end=\"4s\">A</p><p begin=\"6s\" end=\"7s\">B</p>"), {{6000, 7000, {"B"}}}},
        {"an invalid time drops its element's whole content",
         doc("<div begin=\"soon\"><p begin=\"1s\" end=\"2s\">A</p></div><div><p begin=\"3s\" end=\"4s\">B<span "
             "end=\"x\">C</span></p></div>"),
         {{3000, 4000, {"B"}}}},
    };
    // Cuts come from changes in the visible text, not from span times alone. In the case of joined
    // spans the times 1, 2, 3 and 4 seconds all bound a span, but the span from 1 to 2 holds only
    // a space, which is trimmed after A, so the first cue runs on from 0 to 3000.
    for (const Case &c : cases) sidecar_test::expect_cues(cues_of, c);
}

TEST(ToolTtml, DurAndSequences) {
    // In a sequence a child's begin is a delay after the end of the child before it: B ends at 13
    // seconds, so C with a begin of 1s starts at 14. Where both dur and end are given, dur is
    // added to the begin first and the earlier result wins: 1 + 2 = 3 against 5, then 1 + 9 = 10
    // against 2.
    const Case cases[] = {
        {"dur from the begin", doc("<div begin=\"3s\"><p begin=\"1s\" dur=\"2s\">A</p><p dur=\"500ms\">B</p></div>"),
         {{4000, 6000, {"A"}}, {3000, 3500, {"B"}}}},
        {"dur and end: the earlier end", doc("<p begin=\"1s\" end=\"5s\" dur=\"2s\">A</p><p begin=\"1s\" end=\"2s\" "
                                             "dur=\"9s\">B</p>"),
         {{1000, 3000, {"A"}}, {1000, 2000, {"B"}}}},
        {"a sequence: each child begins where the one before it ends",
         doc("<div timeContainer=\"seq\" begin=\"10s\"><p dur=\"1s\">A</p><p dur=\"2s\">B</p><p begin=\"1s\" "
             "dur=\"1s\">C</p></div>"),
         {{10000, 11000, {"A"}}, {11000, 13000, {"B"}}, {14000, 15000, {"C"}}}},
        {"a child of a sequence without an end lasts as long as its timed content",
         doc("<div timeContainer=\"seq\"><div><p dur=\"1s\">A</p><p begin=\"1s\" dur=\"2s\">B</p><p>C</p></div>"
             "<p dur=\"1s\">D</p></div>"),
         {{0, 1000, {"A"}}, {1000, 3000, {"B"}}, {0, 3000, {"C"}}, {3000, 4000, {"D"}}}},
        {"untimed text in a sequence lasts no time",
         doc("<p begin=\"0s\" end=\"9s\" timeContainer=\"seq\">x<span dur=\"1s\">A</span><span dur=\"2s\">B</span>"
             "</p>"),
         {{0, 1000, {"A"}}, {1000, 3000, {"B"}}}},
        {"a sequence's own end cuts its children",
         doc("<div timeContainer=\"seq\" dur=\"1500ms\"><p dur=\"1s\">A</p><p dur=\"1s\">B</p><p dur=\"1s\">C</p>"
             "</div>"),
         {{0, 1000, {"A"}}, {1000, 1500, {"B"}}}},
    };
    // The child without an end is the inner division: its timed content reaches 3 seconds, so the
    // untimed C inside it fills 0 to 3000 and D follows at 3000. In the last case the sequence
    // ends at 1500, which halves B and leaves no time for C.
    for (const Case &c : cases) sidecar_test::expect_cues(cues_of, c);
}

// An end that nothing states: the parent's, up to the document's, which is its last stated time,
// or indefinite for what begins at or after that time.
TEST(ToolTtml, ContentWithoutAnEndLastsToTheDocumentsLastTime) {
    // Begins count as stated times too. In the case with begins only, the last stated time is 20
    // seconds, so A ends there, but B begins at that very time and would last for nothing if it
    // ended there; it gets kTtmlIndefinite instead. In the last case A stops at its division's 4
    // seconds although the document goes on to 9.
    const Case cases[] = {
        {"no time at all", doc("<div><p>A</p></div>"), {{0, tool::kTtmlIndefinite, {"A"}}}},
        {"an untimed paragraph among timed ones",
         doc("<div><p>Title</p><p begin=\"1s\" end=\"2s\">A</p><p begin=\"5s\" end=\"8s\">B</p></div>"),
         {{0, 8000, {"Title"}}, {1000, 2000, {"A"}}, {5000, 8000, {"B"}}}},
        {"begins only", doc("<div><p begin=\"10s\">A</p><p begin=\"20s\">B</p></div>"),
         {{10000, 20000, {"A"}}, {20000, tool::kTtmlIndefinite, {"B"}}}},
        {"a division's end bounds the paragraphs inside it",
         doc("<div end=\"4s\"><p begin=\"1s\">A</p></div><div><p begin=\"2s\" end=\"9s\">B</p></div>"),
         {{1000, 4000, {"A"}}, {2000, 9000, {"B"}}}},
    };
    for (const Case &c : cases) sidecar_test::expect_cues(cues_of, c);
}

TEST(ToolTtml, LineBreaksSpansWhiteSpaceAndRuby) {
    // White space collapses across element borders, so a space before a span and one inside it
    // count once. A no-break space is not white space in this sense and stays. In the preserve
    // case a line feed starts a new cue line and keeps the two spaces after it, while the inner
    // span goes back to collapsing its own text.
    const Case cases[] = {
        {"line breaks", doc("<p begin=\"0s\" end=\"1s\">One<br/>two <br /> three</p>"), {{0, 1000, {"One", "two", "three"}}}},
        {"no blank lines", doc("<p begin=\"0s\" end=\"1s\"><br/>One<br/><br/>  <br/>two<br/></p>"),
         {{0, 1000, {"One", "two"}}}},
        {"spans joined as written",
         doc("<p begin=\"0s\" end=\"1s\">Cue<span>d</span> <span tts:fontStyle=\"italic\">with <span>nested</span>"
             "</span>, spans</p>"),
         {{0, 1000, {"Cued with nested, spans"}}}},
        {"indentation and line feeds collapse",
         doc("<p begin=\"0s\" end=\"1s\">\n      First   part\n\t  <span>and\n second</span>\n    </p>"),
         {{0, 1000, {"First part and second"}}}},
        {"references", doc("<p begin=\"0s\" end=\"1s\">Fish &amp; chips &lt;3 &#x263A;&#160;ok</p>"),
         {{0, 1000, {"Fish & chips <3 \xE2\x98\xBA\xC2\xA0ok"}}}},
        {"CDATA sections are text, comments and processing instructions are not",
         doc("<p begin=\"0s\" end=\"1s\">A <![CDATA[<b> & c]]><!-- x --><?pi y?> d<br/>&#x3C;e&#62;</p>"),
         {{0, 1000, {"A <b> & c d", "<e>"}}}},
        {"CR LF and CR alone end lines as LF does",
         doc("<p begin=\"0s\" end=\"1s\" xml:space=\"preserve\">a\r\nb\rc</p>"), {{0, 1000, {"a", "b", "c"}}}},
        {"xml:space=\"preserve\" keeps spaces and line feeds",
         doc("<p begin=\"0s\" end=\"1s\" xml:space=\"preserve\">a  b\n  c <span xml:space=\"default\">d\n  e</span></p>"),
         {{0, 1000, {"a  b", "  c d e"}}}},
        {"preserve holds from the root down",
         doc("<p begin=\"0s\" end=\"1s\">x  y</p>", "xml:space=\"preserve\""), {{0, 1000, {"x  y"}}}},
        {"paragraphs of white space only make no cue", doc("<p begin=\"0s\" end=\"1s\">  \n </p>"), {}},
        {"ruby text, containers and delimiters left out, inline or by style",
         "<tt xmlns=\"http://www.w3.org/ns/ttml\" xmlns:tts=\"http://www.w3.org/ns/ttml#styling\"><head><styling>"
         "<style xml:id=\"rt\" tts:ruby=\"text\"/><style xml:id=\"via\" style=\"rt\"/></styling></head><body><p "
         "begin=\"0s\" end=\"1s\">Cue <span tts:ruby=\"container\"><span tts:ruby=\"base\">with</span><span "
         "tts:ruby=\"text\">ruby</span><span tts:ruby=\"delimiter\">(</span></span> <span style=\"other via\">x"
         "</span>text.</p></body></tt>",
         {{0, 1000, {"Cue with text."}}}},
    };
    // The ruby case reaches a style through a chain: the span names "via", which refers to "rt",
    // which sets ruby text, so x is left out; the undefined "other" in the same list does no harm.
    // The case that expects no cues still goes through cues_of, so an empty list that came from a
    // refused document fails on its error.
    for (const Case &c : cases) sidecar_test::expect_cues(cues_of, c);
}

TEST(ToolTtml, TheLanguageIsTheRootsOrTheOneTheContentNames) {
    // A non-empty language on the root wins over what its content says. Without one, the content
    // decides only if it agrees: "de" on both the division and the paragraph gives "de", but "de"
    // on one paragraph and "it" on the next gives an empty language, as does a document that names
    // none.
    const struct {
        std::string text;
        const char *language;
    } cases[] = {
        {doc("<p begin=\"0s\" end=\"1s\">A</p>", "xml:lang=\"en-US\""), "en-US"},
        {doc("<p begin=\"0s\" end=\"1s\" xml:lang=\"de\">A</p>", "xml:lang=\"fr\""), "fr"},
        {doc("<div xml:lang=\"de\"><p begin=\"0s\" end=\"1s\" xml:lang=\"de\">A</p></div>", "xml:lang=\"\""), "de"},
        {doc("<p begin=\"0s\" end=\"1s\" xml:lang=\"de\">A</p><p begin=\"0s\" end=\"1s\" xml:lang=\"it\">B</p>"), ""},
        {doc("<p begin=\"0s\" end=\"1s\">A</p>"), ""},
    };
    // Calls the reader itself, since cues_of hands back the cues and drops the language.
    for (const auto &c : cases) EXPECT_EQ(tool::read_ttml(c.text).language, c.language) << c.text;
}

// SMPTE-TT and IMSC image documents: a cue without lines for each picture, for as long as its
// element shows; a document with text is read for its text.
TEST(ToolTtml, ImageDocumentsArePictureCues) {
    // Three ways to show a picture are tried: a background naming an embedded image, a background
    // naming a file, and an image element inside a division. The fourth division ends at 10
    // seconds, before its begin at 20, so it makes no cue and three are expected, not four.
    const std::string images =
        "<tt xmlns=\"http://www.w3.org/ns/ttml\" xmlns:smpte=\"http://www.smpte-ra.org/schemas/2052-1/2010/smpte-tt\">"
        "<head><metadata><smpte:image imagetype=\"PNG\" encoding=\"Base64\" xml:id=\"i0\">iVBORw0KGgo=</smpte:image>"
        "</metadata></head><body><div begin=\"00:00:00.200\" end=\"00:00:03.000\" smpte:backgroundImage=\"#i0\"/>"
        "<div begin=\"3.2s\" end=\"6.9s\" smpte:backgroundImage=\"sub1.png\"/><div begin=\"8s\" end=\"9s\"><image "
        "src=\"#i0\"/></div><div begin=\"20s\" end=\"10s\" smpte:backgroundImage=\"#i0\"/></body></tt>";
    const tool::TtmlDocument pictures = tool::read_ttml(images);
    EXPECT_EQ(pictures.error, "");
    EXPECT_TRUE(pictures.pictures);
    // Has to stop the test on another count, since the loop reads three cues by index.
    ASSERT_EQ(pictures.cues.size(), 3u);
    const int32_t want[3][2] = {{200, 3000}, {3200, 6900}, {8000, 9000}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(pictures.cues[i].start_ms, want[i][0]);
        EXPECT_EQ(pictures.cues[i].end_ms, want[i][1]);
        EXPECT_EQ(pictures.cues[i].line_count, 0u);
    }
    const tool::TtmlDocument mixed = tool::read_ttml(doc(
        "<div begin=\"0s\" end=\"1s\" smpte:backgroundImage=\"#i\" xmlns:smpte=\"urn:s\"/><p begin=\"2s\" end=\"3s\">A</p>"));
    EXPECT_FALSE(mixed.pictures);
    ASSERT_EQ(mixed.cues.size(), 1u);
    EXPECT_EQ(mixed.cues[0].line_count, 1u);
}

// A document that is not well-formed XML, or not TTML, or that would grow beyond its bounds, is
// refused with one reason that says where; nothing of it is read.
TEST(ToolTtml, RefusesBrokenDocumentsWithTheirLineAndColumn) {
    // The spans are all closed and the markup is otherwise valid, so depth is the one thing that
    // can refuse this document: 300 spans under tt, body and p are beyond the bound of 256.
    std::string deep = "<tt><body><p begin=\"0s\" end=\"1s\">";
    for (int i = 0; i < 300; ++i) deep += "<span>";
    deep += "A";
    for (int i = 0; i < 300; ++i) deep += "</span>";
    deep += "</p></body></tt>";
    // Far deeper than any parser's recursion could go: refused as quickly, with no stack spent.
    std::string very_deep = "<tt><body><p begin=\"0s\" end=\"1s\">";
    // The end tags balance these, so a reader that went through the whole text would find nothing
    // ill-formed; the refusal has to come from the depth.
    for (int i = 0; i < 200000; ++i) very_deep += "<span>";
    for (int i = 0; i < 200000; ++i) very_deep += "</span>";
    very_deep += "</p></body></tt>";
    // Lines and columns count from 1, and columns count characters, not bytes: in the case with a
    // broken UTF-8 sequence, the two-byte letter after the paragraph tag is column 4 and the bad
    // byte after it is column 5, though it is the sixth byte of the line. For a mismatched end tag
    // the column is that of its name, after the "</".
    const struct {
        std::string text;
        // The start of the expected message, so an entry may stop where the wording or the place
        // is left open. A null pointer marks a document that must be read.
        const char *error;
    } cases[] = {
        {"<tt><body>\n<p begin=\"0s\" end=\"1s\">A</div></body></tt>",
         "not well-formed XML (line 2, column 27): mismatched tag"},
        {"<tt><body><p>A &nbsp; B</p></body></tt>", "not well-formed XML (line 1, column 16): undefined entity"},
        {"<tt><body><p>A</p></body></tt>\n<tt/>", "not well-formed XML (line 2, column 1): junk after document element"},
        {"<tt><body><p>A</p>", "not well-formed XML (line 1, column 19): no element found"},
        {"", "not well-formed XML (line 1, column 1): no element found"},
        {"<?xml version=\"1.0\"?>\n<html><body><p>A</p></body></html>",
         "not a TTML document (line 2, column 1): the root element is <html>, not TTML's <tt>"},
        {"<tt xmlns=\"urn:other\"><body/></tt>",
         "not a TTML document (line 1, column 1): the root element is <tt>, not TTML's <tt>"},
        {deep, "TTML not read (line 1, column "},
        {very_deep, "TTML not read (line 1, column "},
        {"<tt><body><p>A\x01</p></body></tt>", "not well-formed XML (line 1, column 15): not well-formed (invalid token)"},
        {"<tt><body>\n<p>\xC3\xA9\xC3(</p></body></tt>",
         "not well-formed XML (line 2, column 5): not well-formed (invalid token)"},
        {"<tt><body><p>&#0;</p></body></tt>",
         "not well-formed XML (line 1, column 14): reference to invalid character number"},
        {"<tt><body><p>A &amp B</p></body></tt>", "not well-formed XML (line 1, column 16): "},
        {"<tt><body><p a=b>A</p></body></tt>", "not well-formed XML (line 1, column 16): "},
        {"<tt><body/></tt>\nmore", "not well-formed XML (line 2, column 1): junk after document element"},
        {"text <tt><body/></tt>", "not well-formed XML (line 1, column 1): syntax error"},
        {"<!DOCTYPE tt SYSTEM \"http://example.invalid/tt.dtd\"><tt><body><p begin=\"0s\" end=\"1s\">A&ext;</p></body>"
         "</tt>", nullptr},
    };
    for (const auto &c : cases) {
        const tool::TtmlDocument d = tool::read_ttml(c.text);
        if (c.error == nullptr) {
            // An external DTD is not fetched, and an entity it would declare is left out.
            EXPECT_EQ(d.error, "");
            ASSERT_EQ(d.cues.size(), 1u);
            EXPECT_EQ(d.cues.lines(d.cues[0])[0], "A");
            continue;
        }
        // A search from the end limited to position 0 matches only at the start, so this tests for
        // a prefix without scanning the rest of the message.
        EXPECT_EQ(d.error.rfind(c.error, 0), 0u) << d.error;
        EXPECT_TRUE(d.cues.empty());
    }
    // The table leaves the column of these two open and stops before the reason, so the reason is
    // checked here, and it must be the same for both depths.
    for (const std::string *d : {&deep, &very_deep}) {
        EXPECT_NE(tool::read_ttml(*d).error.find("nested deeper than 256"), std::string::npos);
    }
}

// Entities that expand to a billion characters, or a large one referred to many times: refused
// at once, in little time and memory, not expanded.
TEST(ToolTtml, EntityBombsAreRefusedQuickly) {
    std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE tt [\n<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">\n";
    // Each entity refers ten times to the one before it, so b stands for 10 copies of a, c for 100
    // and so on; after the nine steps to j, a single reference stands for 1000000000 copies. The
    // text itself stays within a few lines.
    for (char c = 'b'; c <= 'j'; ++c) {
        bomb += std::string("<!ENTITY ") + c + " \"";
        // The cast is needed because c - 1 is an int, which cannot be appended to a string with +.
        for (int i = 0; i < 10; ++i) bomb += std::string("&") + static_cast<char>(c - 1) + ";";
        bomb += "\">\n";
    }
    bomb += "]>\n<tt><body><p begin=\"0s\" end=\"1s\">&j;</p></body></tt>\n";
    // No nesting is used here, so a bound on depth alone would not catch it: 100000 references to
    // an entity of 100000 characters come to 10000000000 characters, from a source of about 400
    // KB.
    const std::string quadratic = "<?xml version=\"1.0\"?>\n<!DOCTYPE tt [<!ENTITY x \"" + std::string(100000, 'x') +
                                  "\">]>\n<tt><body><p begin=\"0s\" end=\"1s\">" +
                                  [] {
                                      std::string refs;
                                      for (int i = 0; i < 100000; ++i) refs += "&x;";
                                      return refs;
                                  }() +
                                  "</p></body></tt>\n";
    // Many references to one large entity, in text and in an attribute.
    const std::string in_attribute = "<!DOCTYPE tt [<!ENTITY x \"" + std::string(100000, 'x') +
                                     "\">]><tt><body><p begin=\"" + quadratic.substr(quadratic.find("&x;"), 300000) +
                                     "\">A</p></body></tt>";
    for (const std::string &text : {bomb, quadratic, in_attribute}) {
        // The peak in rusage covers the process so far and never falls, so only the growth across
        // the call says anything about it. The three texts and their copies in the loop's list are
        // allocated before the first reading and do not count.
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        // The steady clock is used because a change of the system's time during the call cannot
        // move it.
        const auto start = std::chrono::steady_clock::now();
        const tool::TtmlDocument d = tool::read_ttml(text);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        getrusage(RUSAGE_SELF, &after);
        EXPECT_EQ(d.error.rfind("TTML not read (line ", 0), 0u) << d.error;
        // Tells this refusal from the other bounds, such as the one on nesting, whose messages
        // start the same way.
        EXPECT_NE(d.error.find("entities"), std::string::npos) << d.error;
        EXPECT_TRUE(d.cues.empty());
        EXPECT_LT(seconds, 5.0);
        // Linux gives the peak in kilobytes, so the bound is 64 MB; expanding any of the three
        // texts in memory would go far past it.
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "KB more at the peak";
    }
    // No entity of the internal subset is expanded, however small: a reference to one refuses
    // the document, saying where; declaring one harms nothing.
    const std::string small = "<!DOCTYPE tt [<!ENTITY name \"Mara\">]>\n<tt><body><p begin=\"0s\" end=\"1s\">Hi &name;</p>";
    // The shared text stops inside the body, so each of the two documents adds its own end.
    const tool::TtmlDocument refused = tool::read_ttml(small + "</body></tt>");
    EXPECT_EQ(refused.error, "TTML not read (line 2, column 37): the document's own entities (&name;) are not expanded");
    EXPECT_TRUE(refused.cues.empty());
    // Cuts the text just before the reference and closes the paragraph, so the declaration stays
    // but nothing uses it. The space left after "Hi" is trimmed from the cue.
    const tool::CueList unused = cues_of(small.substr(0, small.find("&name;")) + "</p></body></tt>");
    ASSERT_EQ(unused.size(), 1u);
    EXPECT_EQ(unused.lines(unused[0])[0], "Hi");
}

TEST(ToolTtml, ReadsFiftyThousandParagraphs) {
    std::string text = "<tt xmlns=\"http://www.w3.org/ns/ttml\"><body><div>\n";
    // Paragraphs begin two seconds apart and last 1.5, so there is a gap of 500 ms after each and
    // no two overlap. Every third one has a line break, starting with number 0.
    for (int i = 0; i < 50000; ++i) {
        text += "<p begin=\"" + std::to_string(i * 2) + "s\" dur=\"1500ms\">Line " + std::to_string(i) +
                (i % 3 == 0 ? "<br/>second line" : "") + "</p>\n";
    }
    text += "</div></body></tt>\n";
    const tool::CueList cues = cues_of(text);
    ASSERT_EQ(cues.size(), 50000u);
    // The last begin is 49999 * 2 = 99998 seconds; in milliseconds, it and the end after it still
    // fit 32 bits.
    EXPECT_EQ(cues[49999].start_ms, 99998000);
    EXPECT_EQ(cues[49999].end_ms, 99999500);
    EXPECT_EQ(cues.lines(cues[49999])[0], "Line 49999");
    // Number 3 is a multiple of 3 and so has its second line.
    EXPECT_EQ(cues.lines(cues[3]).size(), 2u);
}

TEST(ToolTtml, TellsADocumentByItsRootElementInAnyEncoding) {
    // Widens each character to two bytes by adding a zero byte, after it for little endian and
    // before it for big endian. This is right for ASCII only, and no byte order mark is added; a
    // case that wants one puts it in front.
    const auto utf16 = [](std::string_view ascii, bool big_endian) {
        std::string out;
        for (char c : ascii) {
            // Appends a char: the string literal "\0" in its place would count as empty and add
            // nothing.
            if (big_endian) out += '\0';
            out += c;
            if (!big_endian) out += '\0';
        }
        return out;
    };
    // The root is the first element after any mark, declaration, comments, instructions and
    // document type. A ">" inside a quoted entity value does not end the document type, a tt
    // inside html or SubRip text does not count, and the name has to be complete and match in
    // full, so "<ttx>" and a text that stops at "<t" are refused.
    const struct {
        // Has to be a string with its own length, since the UTF-16 cases are full of zero bytes,
        // at which a C string would end.
        std::string bytes;
        bool ttml;
    } cases[] = {
        {"<tt xmlns=\"http://www.w3.org/ns/ttml\">", true},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- made by hand -->\n<?pi x?>\n<tt:tt xmlns:tt=\"x\">", true},
        {"<!DOCTYPE tt [<!ENTITY a \">\">]>\n<tt>", true},
        {"\xFF\xFE" + utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?><tt>", false), true},
        {utf16("<tt\n>", true), true},
        {"<ttx>", false},
        {"<html><tt>", false},
        {"1\n00:00:01,000 --> 00:00:02,000\n<tt>\n", false},
        {"<t", false},
    };
    for (const auto &c : cases) EXPECT_EQ(tool::looks_like_ttml(c.bytes), c.ttml) << c.bytes;
    // XML allows single quotes and white space around the equals sign, so both have to be
    // accepted.
    EXPECT_EQ(tool::xml_declared_encoding("<?xml version=\"1.0\" encoding = 'ISO-8859-1' ?><tt/>"), "ISO-8859-1");
    // The declaration ends at "?>", so an attribute called encoding on the root element must not
    // be taken for it.
    EXPECT_EQ(tool::xml_declared_encoding("<?xml version=\"1.0\"?><tt encoding=\"x\"/>"), "");
    EXPECT_EQ(tool::xml_declared_encoding("<tt/>"), "");
}

}  // namespace
