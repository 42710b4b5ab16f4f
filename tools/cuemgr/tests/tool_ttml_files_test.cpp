// The tool on TTML files and streams: told by their root element whatever their name, in every
// encoding XML allows, pictures, the document's language as the track's tag, MP4's TTML tracks
// as FFmpeg writes them, and sync --write, which writes a TTML input as SubRip.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "read/sidecar.h"
#include "tool_support.h"
#include "write/writer.h"

namespace {

using namespace tooltest;

const std::string kLine = "Żółw płynie do portu";

std::string ttml_of(const std::string &declaration, const std::string &line) {
    return declaration + "<tt xmlns=\"http://www.w3.org/ns/ttml\" xml:lang=\"pl\">\n<body><div>\n"
                         "<p begin=\"00:00:01.000\" end=\"00:00:02.000\">" + line + "</p>\n</div></body></tt>\n";
}

// The one row scan lists for a file it reads (a row without cells when it lists another number).
Row only_row(const fs::path &file) {
    const Outcome scan = run({"scan", file.string()});
    EXPECT_EQ(scan.code, 0) << scan.err;
    const std::vector<Row> rows = table_rows(scan.out);
    EXPECT_EQ(rows.size(), 1u) << scan.out;
    return rows.size() == 1 ? rows[0] : Row{{"READER", ""}, {"CUES", ""}, {"ENCODING", ""}, {"SOURCE", ""}};
}

TEST(ToolTtmlFiles, ReadsTtmlByItsRootElementInEveryEncoding) {
    const fs::path dir = scratch_dir() / "ttml-encodings";
    fs::create_directories(dir);
    const std::string utf8 = ttml_of("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", kLine);
    const std::string sixteen = ttml_of("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n", kLine);
    const struct {
        const char *name;
        std::string bytes;
        const char *encoding;  // the ENCODING column
    } cases[] = {
        {"plain.ttml", utf8, "utf-8"},
        {"marked.ttml", "\xEF\xBB\xBF" + utf8, "utf-8"},
        {"utf16le.dfxp", "\xFF\xFE" + encoded(sixteen, "UTF-16LE"), "utf-16"},
        {"utf16be.xml", "\xFE\xFF" + encoded(sixteen, "UTF-16BE"), "utf-16BE"},
        {"unmarked16.ttml", encoded(sixteen, "UTF-16LE"), "utf-16"},
        {"unmarked16be.ttml", encoded(sixteen, "UTF-16BE"), "utf-16BE"},
        {"declared.ttml", encoded(ttml_of("<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?>\n", kLine), "ISO-8859-2"),
         "iso-8859-2"},
        // Named for another format, or for none: the root element tells.
        {"saved-as.srt", utf8, "utf-8"},
        {"no-extension", utf8, "utf-8"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / c.name;
        write_file(file, c.bytes);
        const Row row = only_row(file);
        EXPECT_EQ(row.at("READER"), "TTML");
        EXPECT_EQ(row.at("CUES"), "1");
        EXPECT_EQ(row.at("ENCODING"), c.encoding);
        const Outcome at = run({"at", "1500", file.string()});
        EXPECT_NE(block(at.out, "primary").find("    " + kLine + "\n"), std::string::npos) << at.out;
    }
}

// The document's xml:lang is the track's tag, which decides where the detector cannot; an
// image document is a picture track.
TEST(ToolTtmlFiles, LanguageTagsAndPictureDocuments) {
    const fs::path dir = scratch_dir() / "ttml-kinds";
    fs::create_directories(dir);
    const fs::path tagged = dir / "tagged.ttml", images = dir / "images.xml";
    write_file(tagged, "<tt xmlns=\"http://www.w3.org/ns/ttml\" xml:lang=\"fr\"><body><p begin=\"1s\" end=\"2s\">Ok"
                       "</p><p begin=\"3s\" end=\"4s\">Ah</p></body></tt>");
    write_file(images, "<tt xmlns=\"http://www.w3.org/ns/ttml\" xmlns:smpte=\"http://www.smpte-ra.org/schemas/"
                       "2052-1/2010/smpte-tt\" xml:lang=\"de\"><body><div begin=\"1s\" end=\"2s\" "
                       "smpte:backgroundImage=\"#a\"/><div begin=\"3s\" end=\"4s\" smpte:backgroundImage=\"#b\"/>"
                       "</body></tt>");
    const Outcome scan = run({"scan", tagged.string(), images.string()});
    ASSERT_EQ(scan.code, 0) << scan.err;
    const std::vector<Row> rows = table_rows(scan.out);
    ASSERT_EQ(rows.size(), 2u) << scan.out;
    EXPECT_EQ(rows[0].at("LANG 1"), "fr (2)");
    EXPECT_EQ(rows[0].at("LANG FROM"), "tagged");
    EXPECT_EQ(rows[1].at("CUES"), "2");
    EXPECT_EQ(rows[1].at("LANG FROM"), "tagged");
    EXPECT_EQ(rows[1].at("ENCODING"), "-");
    const Outcome at = run({"at", "3500", images.string()});
    EXPECT_NE(block(at.out, "primary").find("(picture)"), std::string::npos) << at.out;
}

// MP4's TTML track (`stpp`), which FFmpeg writes from SubRip with -c:s ttml and reads back as a
// stream of TTML documents with no decoder (a data stream in FFmpeg 5.1, a subtitle stream in
// 7.1): each document is read on the track's clock.
TEST(ToolTtmlFiles, ReadsTheTtmlTrackOfAnMp4) {
    const fs::path dir = scratch_dir() / "ttml-mp4";
    fs::create_directories(dir);
    const fs::path srt = dir / "in.srt", mp4 = dir / "late.mp4";
    write_file(srt, "1\n00:00:01,000 --> 00:00:02,500\nFirst <i>line</i>\n\n2\n00:00:03,000 --> 00:00:04,000\n"
                    "Second\nand & third\n\n");
    const std::string cmd = std::string(FFMPEG_EXECUTABLE) + " -nostdin -loglevel error -y -f lavfi -i "
                            "color=c=black:s=64x36:r=5:d=20 -itsoffset 10 -i '" + srt.string() +
                            "' -map 0:v -map 1:s -c:v mpeg4 -c:s ttml -metadata:s:s:0 language=ita '" +
                            mp4.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const Row row = only_row(mp4);
    EXPECT_EQ(row.at("SOURCE"), "late.mp4 #1");
    EXPECT_EQ(row.at("CUES"), "2");
    const Outcome at = run({"at", "13500", mp4.string()});
    const std::string primary = block(at.out, "primary");
    EXPECT_NE(primary.find("00:00:13.000 --> 00:00:14.000"), std::string::npos) << at.out;
    EXPECT_NE(primary.find("    Second\n    and & third\n"), std::string::npos) << at.out;
    EXPECT_NE(block(run({"at", "12800", mp4.string()}).out, "primary").find("active cues: 0"), std::string::npos);
}

// sync --write writes a TTML input as SubRip, its cues on the reference's clock.
TEST(ToolTtmlFiles, SyncWritesATtmlInputAsSubRip) {
    const fs::path dir = scratch_dir() / "ttml-sync";
    fs::create_directories(dir);
    std::vector<tool::TextCue> ref;
    std::string ttml = "<tt xmlns=\"http://www.w3.org/ns/ttml\"><body><div>\n";
    uint32_t seed = 7;
    int32_t t = 1000;
    for (int i = 0; i < 80; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int32_t length = 900 + static_cast<int32_t>(seed >> 16) % 3000;
        ref.push_back({t, t + length, {"Line " + std::to_string(i)}});
        // The TTML file runs 2.5 s late; its times are offsets and clock times in turn.
        const int32_t late = t + 2500;
        char clock[32];
        std::snprintf(clock, sizeof clock, "%02d:%02d:%02d.%03d", late / 3600000, late / 60000 % 60, late / 1000 % 60,
                      late % 1000);
        ttml += "<p begin=\"" + (i % 2 == 0 ? std::string(clock) : std::to_string(late) + "ms") + "\" dur=\"" +
                std::to_string(length) + "ms\">Line " + std::to_string(i) + (i % 4 == 0 ? " &amp; more" : "") + "</p>\n";
        t += length + 300 + static_cast<int32_t>(seed >> 8) % 4000;
    }
    ttml += "</div></body></tt>\n";
    const fs::path ref_path = dir / "ref.srt", in = dir / "late.ttml", out = dir / "out.ttml";
    write_file(ref_path, tool::write_srt(ref));
    write_file(in, ttml);
    const Outcome r = run({"sync", "--json", ref_path.string(), in.string(), "--write", out.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\"delay_ms\":2500"), std::string::npos) << r.out;
    const std::string written = slurp(out);
    ASSERT_EQ(written.rfind("1\n", 0), 0u) << written.substr(0, 200);
    const std::vector<tool::TextCue> back = tool::text_cues(tool::read_srt(written));
    ASSERT_EQ(back.size(), ref.size());
    for (size_t i = 0; i < back.size(); ++i) {
        EXPECT_NEAR(back[i].start_ms, ref[i].start_ms, 100) << i;
        EXPECT_EQ(back[i].lines[0], ref[i].lines[0] + (i % 4 == 0 ? " & more" : "")) << i;
    }
}

}  // namespace
