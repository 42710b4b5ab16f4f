// An MP4 TTML track's documents, packet by packet: on the track's clock and cut to their
// packets, a cue carried over a packet's end joined again, a document on its packet's own clock
// told by its times, broken packets skipped, and picture documents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "read/ttml_input.h"

namespace {

// Feeds hand-made TTML documents to tool::TtmlPackets, one add() for each packet with its start
// and duration in milliseconds, then calls finish() once to fill a tool::Stream. The first test
// compares the stream's cues with a table of expected times and lines. The second looks at what
// else the stream holds afterwards: the bitmap flag, the language tag and the payload hash. No MP4
// is opened, so the packet bounds are whatever a case sets.
std::string document(const std::string &paragraphs, const std::string &lang = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><tt xmlns=\"http://www.w3.org/ns/ttml\" xml:lang=\"" + lang +
           "\"><body><div>" + paragraphs + "</div></body></tt>";
}

struct Packet {
    std::string bytes;
    // A duration of 0 stands for an unknown length, which cuts nothing: in the last case of the
    // table below, the cue still runs to 30000.
    int64_t start_ms, duration_ms;
};

struct Want {
    int32_t start_ms, end_ms;
    std::vector<std::string> lines;
};

TEST(ToolTtmlPackets, ReadsEachPacketsDocumentOnTheTracksClock) {
    const struct {
        const char *name;
        std::vector<Packet> packets;
        std::vector<Want> cues;
    } cases[] = {
        {"one document for the whole track",
         {{document("<p begin=\"1s\" end=\"2s\">A</p><p begin=\"3s\" end=\"4s\">B<br/>C</p>"), 0, 4000}},
         {{1000, 2000, {"A"}}, {3000, 4000, {"B", "C"}}}},
        {"a cue that two packets carry is one cue",
         {{document("<p begin=\"3s\" end=\"7s\">A</p><p begin=\"4s\" end=\"5s\">B</p>"), 0, 5000},
          {document("<p begin=\"3s\" end=\"7s\">A</p><p begin=\"6s\" end=\"12s\">C</p>"), 5000, 5000},
          {document("<p begin=\"6s\" end=\"12s\">C</p>"), 10000, 5000}},
         {{3000, 7000, {"A"}}, {4000, 5000, {"B"}}, {6000, 12000, {"C"}}}},
        {"a document is shown only during its packet",
         {{document("<p begin=\"0s\" end=\"20s\">A</p>"), 5000, 3000}}, {{5000, 8000, {"A"}}}},
        {"a document whose times all end before its packet counts from the packet's start",
         {{document("<p begin=\"1s\" end=\"2s\">A</p>"), 10000, 5000}}, {{11000, 12000, {"A"}}}},
        {"a broken packet is skipped",
         {{document("<p begin=\"1s\" end=\"2s\">A</p>"), 0, 3000}, {"<tt><body><p>broken</div>", 3000, 3000},
          {document("<p begin=\"7s\" end=\"8s\">B</p>"), 6000, 3000}},
         {{1000, 2000, {"A"}}, {7000, 8000, {"B"}}}},
        {"a packet of unknown length lasts as its document says",
         {{document("<p begin=\"1s\" end=\"30s\">A</p>"), 0, 0}}, {{1000, 30000, {"A"}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tool::TtmlPackets packets;
        // Packets go in by rising start. In the carried-cue case, A shows from 3000 to 5000 in the
        // first packet and from 5000 to 7000 in the second, and has to come out once, as 3000 to
        // 7000.
        for (const Packet &p : c.packets) packets.add(p.bytes, p.start_ms, p.duration_ms);
        tool::Stream s;
        packets.finish(s);
        EXPECT_FALSE(s.bitmap);
        // Fatal on a mismatch, because the loop below indexes both lists up to the expected count.
        ASSERT_EQ(s.cues.size(), c.cues.size());
        for (size_t i = 0; i < c.cues.size(); ++i) {
            EXPECT_EQ(s.cues[i].start_ms, c.cues[i].start_ms) << i;
            EXPECT_EQ(s.cues[i].end_ms, c.cues[i].end_ms) << i;
            const auto lines = s.cues.lines(s.cues[i]);
            EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), c.cues[i].lines) << i;
        }
    }
}

TEST(ToolTtmlPackets, PicturesAndTheDocumentsLanguage) {
    const std::string images = "<tt xmlns=\"http://www.w3.org/ns/ttml\" xmlns:smpte=\"http://www.smpte-ra.org/"
                               "schemas/2052-1/2010/smpte-tt\" xml:lang=\"ja\"><body><div begin=\"1s\" end=\"2s\" "
                               "smpte:backgroundImage=\"#i\"/></body></tt>";
    tool::TtmlPackets pictures;
    pictures.add(images, 0, 3000);
    tool::Stream s;
    // "und" is the code for an undetermined language, so the document's "ja" may take its place;
    // the "deu" further down may not be replaced.
    s.language_tag = "und";
    pictures.finish(s);
    EXPECT_TRUE(s.bitmap);
    ASSERT_EQ(s.cues.size(), 1u);
    EXPECT_EQ(s.cues[0].line_count, 0u);
    EXPECT_EQ(s.language_tag, "ja");
    // A picture cue has no lines to compare, so the hash must differ from its starting value for
    // the stream to be told from one with no payload.
    EXPECT_NE(s.payload_hash, tool::kFnvBasis);

    // The container's tag stands when it names a language.
    tool::TtmlPackets text;
    text.add(document("<p begin=\"1s\" end=\"2s\">A</p>", "en"), 0, 3000);
    tool::Stream tagged;
    tagged.language_tag = "deu";
    text.finish(tagged);
    EXPECT_EQ(tagged.language_tag, "deu");
}

}  // namespace
