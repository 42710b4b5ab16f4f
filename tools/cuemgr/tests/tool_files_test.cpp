// The tool on the files a user hands it: the reader each file gets, encodings, failures of one
// file among many, empty tracks, picture tracks and container language tags.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tool_support.h"

namespace {

using namespace tooltest;

// A SubRip file of the given lines, one cue each, two seconds apart.
std::string srt_of(const std::vector<std::string> &lines) {
    std::string s;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string sec = std::to_string(10 + 2 * i);
        s += std::to_string(i + 1) + "\n00:00:" + sec + ",000 --> 00:00:" + sec + ",900\n" + lines[i] + "\n\n";
    }
    return s;
}

const std::vector<std::string> kRussian = {
    "Мой дед держал маленькую лодку за старым рыбным рынком.",
    "Он смазывал мотор каждое воскресенье, даже когда уже не мог ходить.",
    "Ты правда думаешь, что паром придёт сегодня вечером?",
    "Маяк горит всю ночь, и рыбаки всегда находят дорогу домой.",
    "Спокойной ночи, Мара. Завтра мы снова выйдем в море.",
};
const std::vector<std::string> kChinese = {
    "我祖父在老鱼市场后面放着一条小船。",
    "他每个星期天都给发动机上油，即使他已经走不动了。",
    "你真的认为渡轮今晚会来吗？",
    "灯塔整夜都亮着，渔民们总能找到回家的路。",
    "晚安，玛拉。明天我们再出海。",
};
const std::vector<std::string> kEnglish = {
    "My grandfather kept a small boat behind the old fish market.",
    "He oiled the engine every Sunday, even when he could no longer walk.",
    "Do you really think the ferry will come tonight?",
};

std::string mux(const std::vector<fs::path> &inputs, const std::vector<std::string> &languages, const fs::path &out,
                const std::string &codec = "copy") {
    std::string cmd = std::string(FFMPEG_EXECUTABLE) + " -nostdin -loglevel error -y -copyts";
    for (const fs::path &in : inputs) cmd += " -i '" + in.string() + "'";
    for (size_t i = 0; i < inputs.size(); ++i) cmd += " -map " + std::to_string(i);
    cmd += " -c:s " + codec;
    for (size_t i = 0; i < languages.size(); ++i) {
        cmd += " -metadata:s:s:" + std::to_string(i) + " language=" + languages[i];
    }
    return cmd + " '" + out.string() + "'";
}

// Every file is tried; each one that cannot be read gets its own stderr line naming it and
// the reason, the rest is listed, and the exit code says that something failed.
TEST(ToolFiles, EachUnreadableFileIsReportedAndTheRestIsScanned) {
    const fs::path dir = scratch_dir() / "errors";
    fs::create_directories(dir);
    const fs::path good = dir / "good.en.srt";
    write_file(good, srt_of(kEnglish));
    struct Case {
        const char *name;
        std::string bytes;
        const char *reason;
    };
    const Case cases[] = {
        {"missing.srt", "", "not found"},
        {"empty.mkv", "", "empty file"},
        {"noise.srt", std::string("\x00\x01\x02\xFF\xFE\x03\x9C\x00\x17", 9) + "\x80\x81", "not a subtitle file (binary data)"},
        {"prose.srt", "Dear Mara,\nthe ferry is late again.\n", "not a subtitle file: it reads as neither"},
        {"notes.txt", "Dear Mara,\nthe ferry is late again.\n", "not a subtitle file (FFmpeg"},
        {"captions.ttml", "<?xml version=\"1.0\"?>\n<tt xmlns=\"http://www.w3.org/ns/ttml\"><body>\n<p>A</div></tt>\n",
         "not well-formed XML (line 3, column 7): mismatched tag"},
        {"captions.srt", "<?xml version=\"1.0\"?>\n<tt xmlns=\"http://www.w3.org/ns/ttml\"><body>&nbsp;</body></tt>\n",
         "not well-formed XML (line 2, column 45): undefined entity"},
        {"page.xml", "<?xml version=\"1.0\"?>\n<html><body>A</body></html>\n",
         "not a TTML document (line 2, column 1): the root element is <html>, not TTML's <tt>"},
    };
    std::vector<std::string> args = {"scan"};
    for (const Case &c : cases) {
        if (std::string(c.name) != "missing.srt") write_file(dir / c.name, c.bytes);
        args.push_back((dir / c.name).string());
    }
    args.push_back(good.string());

    Outcome r = run(args);
    EXPECT_EQ(r.code, 1);
    std::vector<Row> rows = table_rows(r.out);
    ASSERT_EQ(rows.size(), 1u) << r.out;
    EXPECT_EQ(rows[0].at("SOURCE"), "good.en.srt");
    EXPECT_EQ(rows[0].at("LANG 1"), "en (3)");
    const std::vector<std::string> err = split_lines(r.err);
    ASSERT_EQ(err.size(), std::size(cases)) << r.err;
    for (size_t i = 0; i < err.size(); ++i) {
        const std::string head = "cuemgr: " + (dir / cases[i].name).string() + ": ";
        EXPECT_EQ(err[i].rfind(head, 0), 0u) << err[i];
        EXPECT_NE(err[i].find(cases[i].reason), std::string::npos) << err[i];
    }

    // at shows what it could load and fails the same way; only good files: exit 0.
    Outcome at = run({"at", "10500", (dir / "missing.srt").string(), good.string()});
    EXPECT_EQ(at.code, 1);
    EXPECT_NE(block(at.out, "primary").find(kEnglish[0]), std::string::npos) << at.out;
    EXPECT_EQ(at.err, "cuemgr: " + (dir / "missing.srt").string() + ": not found\n");
    EXPECT_EQ(run({"scan", good.string()}).code, 0);
}

// An empty subtitle file is an empty track with a warning that says so; a file whose cues are
// all lost says that instead. Neither is a failure. A duplicate says which track it repeats.
TEST(ToolFiles, TracksWithoutCuesAreListedWithAWarning) {
    const fs::path dir = scratch_dir() / "empty";
    fs::create_directories(dir);
    write_file(dir / "zero.srt", "");
    write_file(dir / "blank.vtt", "\xEF\xBB\xBF \r\n\n");
    write_file(dir / "lost.srt", "Dear Mara,\nthe ferry is late again.\n");
    Outcome r = run({"scan", "--format", "srt", (dir / "zero.srt").string(), (dir / "blank.vtt").string(),
                     (dir / "lost.srt").string()});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<Row> rows = table_rows(r.out);
    ASSERT_EQ(rows.size(), 3u) << r.out;
    for (const Row &row : rows) EXPECT_EQ(row.at("CUES"), "0") << row.at("SOURCE");
    EXPECT_NE(r.out.find("track 0 (zero.srt): no cues (the file is empty)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("track 1 (blank.vtt): no cues (the file is empty)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("track 2 (lost.srt): no cues (none could be read)"), std::string::npos) << r.out;

    // Without --format the empty file is still a track; `at` names the refused duplicate.
    write_file(dir / "a.srt", srt_of(kEnglish));
    write_file(dir / "b.srt", srt_of(kEnglish));
    Outcome at = run({"at", "10500", (dir / "a.srt").string(), (dir / "b.srt").string()});
    EXPECT_EQ(at.code, 0) << at.err;
    EXPECT_NE(at.out.find("secondary: none"), std::string::npos) << at.out;
    EXPECT_NE(at.out.find("not offered: track 1 (b.srt), refused as a duplicate of track 0 (a.srt)"),
              std::string::npos) << at.out;
}

// A picture track's Index comes from its stream's bytes: two different streams are both
// offered, the same stream again (another copy, or the same file) is a duplicate, and the
// number is the same on every run. Tracks are named by their kind.
TEST(ToolFiles, PictureTracksGetAnIndexOfTheirOwn) {
    const fs::path dir = scratch_dir() / "pictures";
    fs::create_directories(dir);
    write_pgs(dir / "one.sup", {{1000, true}, {3000, false}}, 235);
    write_pgs(dir / "two.sup", {{1000, true}, {3000, false}}, 120);
    fs::copy_file(dir / "one.sup", dir / "again.sup", fs::copy_options::overwrite_existing);

    Outcome r = run({"scan", (dir / "one.sup").string(), (dir / "two.sup").string(), (dir / "again.sup").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<Row> rows = table_rows(r.out);
    ASSERT_EQ(rows.size(), 3u) << r.out;
    const Row &one = *row_for(rows, "one.sup"), &two = *row_for(rows, "two.sup"), &again = *row_for(rows, "again.sup");
    EXPECT_EQ(one.at("POS"), "0");
    EXPECT_EQ(two.at("POS"), "1");
    EXPECT_EQ(again.at("POS"), "-");
    EXPECT_NE(one.at("INDEX"), two.at("INDEX"));
    EXPECT_EQ(one.at("INDEX"), again.at("INDEX"));
    EXPECT_NE(r.out.find("track 2 (again.sup) has the Index of track 0 (one.sup)"), std::string::npos) << r.out;
    EXPECT_EQ(one.at("NAME"), "PGS");
    EXPECT_EQ(table_rows(run({"scan", (dir / "one.sup").string()}).out).at(0).at("INDEX"), one.at("INDEX"));

    // The same pictures as VobSub and DVB streams in one Matroska file: three tracks, three kinds.
    const fs::path vob = dir / "vob.mkv", dvb = dir / "dvb.mkv", film = dir / "film.mkv";
    ASSERT_EQ(std::system(mux({dir / "one.sup"}, {}, vob, "dvdsub").c_str()), 0);
    ASSERT_EQ(std::system(mux({dir / "two.sup"}, {}, dvb, "dvbsub").c_str()), 0);
    ASSERT_EQ(std::system(mux({dir / "one.sup", vob, dvb}, {"eng", "eng", "eng"}, film).c_str()), 0);
    r = run({"scan", film.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    rows = table_rows(r.out);
    ASSERT_EQ(rows.size(), 3u) << r.out;
    EXPECT_EQ(row_for(rows, "film.mkv #0")->at("NAME"), "English PGS");
    EXPECT_EQ(row_for(rows, "film.mkv #1")->at("NAME"), "English.VobSub");
    EXPECT_EQ(row_for(rows, "film.mkv #2")->at("NAME"), "English.DVB");
    for (const Row &row : rows) EXPECT_NE(row.at("POS"), "-") << row.at("SOURCE");
}

// A track the detector cannot vote on takes its container's tag; scan says where each language
// came from, and both when the tag and the text disagree.
TEST(ToolFiles, ContainerLanguageTagsFillInWhatDetectionCannot) {
    const fs::path dir = scratch_dir() / "tags";
    fs::create_directories(dir);
    write_pgs(dir / "pictures.sup", {{1000, true}, {3000, false}, {5000, true}, {6000, false}});
    write_file(dir / "short.srt", srt_of({"Oui.", "Non !", "Quoi ?"}));
    write_file(dir / "english.srt", srt_of(kEnglish));
    write_file(dir / "untagged.srt", srt_of({"Oui.", "Non !"}));
    const fs::path mkv = dir / "tagged.mkv";
    ASSERT_EQ(std::system(mux({dir / "pictures.sup", dir / "short.srt", dir / "english.srt", dir / "untagged.srt"},
                              {"fre", "fra", "ger", "und"}, mkv).c_str()), 0);
    Outcome r = run({"scan", mkv.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<Row> rows = table_rows(r.out);
    ASSERT_EQ(rows.size(), 4u) << r.out;
    struct Expect {
        const char *source, *lang1, *from, *name;
    };
    const Expect expected[] = {
        {"tagged.mkv #0", "fr (2)", "tagged", "French PGS"},
        {"tagged.mkv #1", "fr (3)", "tagged", "French.srt"},
        {"tagged.mkv #2", "en (3)", "detected, tag de", "English.srt"},
        {"tagged.mkv #3", "-", "-", ".srt"},
    };
    for (const Expect &e : expected) {
        const Row *row = row_for(rows, e.source);
        ASSERT_NE(row, nullptr) << e.source;
        EXPECT_EQ(row->at("LANG 1"), e.lang1) << e.source;
        EXPECT_EQ(row->at("LANG FROM"), e.from) << e.source;
        EXPECT_EQ(row->at("NAME"), e.name) << e.source;
    }
    // The picture cue still shows as a picture, not as the empty line its tag voted with.
    Outcome at = run({"at", "1500", mkv.string()});
    EXPECT_NE(block(at.out, "primary").find("cue 0  00:00:01.000 --> 00:00:03.000\n    (picture)\n"), std::string::npos)
        << at.out;
}

// Text that is not UTF-8 and has no byte order mark: uchardet's guess, shown as a guess, and
// --encoding for any name iconv knows, stored under the library's spelling where it has one.
TEST(ToolFiles, EncodingsAreGuessedOrNamedWithAnyIconvName) {
    const fs::path dir = scratch_dir() / "encodings";
    fs::create_directories(dir);
    write_file(dir / "ru.srt", encoded(srt_of(kRussian), "WINDOWS-1251"));
    write_file(dir / "zh.srt", encoded(srt_of(kChinese), "GB2312"));
    write_file(dir / "le.srt", "\xFF\xFE" + encoded(srt_of(kEnglish), "UTF-16LE"));
    // MicroDVD, which FFmpeg reads: frames at 25 per second.
    std::string microdvd;
    for (size_t i = 0; i < kRussian.size(); ++i) {
        microdvd += "{" + std::to_string(250 + 50 * i) + "}{" + std::to_string(270 + 50 * i) + "}" + kRussian[i] + "\n";
    }
    write_file(dir / "ru.sub", encoded(microdvd, "WINDOWS-1251"));
    write_file(dir / "be.vtt", "\xFE\xFF" + encoded("WEBVTT\n\n00:01.000 --> 00:02.000\n" + kRussian[0] + "\n", "UTF-16BE"));
    struct Case {
        std::vector<std::string> options;
        const char *file, *lang1, *encoding;
    };
    const Case cases[] = {
        {{}, "ru.srt", "ru (5)", "windows-1251 (guessed)"},
        {{}, "le.srt", "en (3)", "utf-16"},
        {{}, "be.vtt", "ru (1)", "utf-16BE"},
        {{"--encoding", "CP1251"}, "ru.srt", "ru (5)", "windows-1251"},
        {{"--encoding", "GBK"}, "zh.srt", "zh (5)", "gb2312"},
        {{"--encoding", "gb2312"}, "zh.srt", "zh (5)", "gb2312"},
        // An encoding the library has no name for is stored as given.
        {{"--encoding", "MS-CYRL"}, "ru.srt", "ru (5)", "MS-CYRL"},
        // FFmpeg's path guesses and converts the same way.
        {{}, "ru.sub", "ru (5)", "windows-1251 (guessed)"},
        {{"--format", "ffmpeg", "--encoding", "GBK"}, "zh.srt", "zh (5)", "gb2312"},
        // A valid UTF-8 file is read as it is, whatever --encoding says.
        {{"--encoding", "latin1"}, "le.srt", "en (3)", "utf-16"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"scan"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back((dir / c.file).string());
        Outcome r = run(args);
        ASSERT_EQ(r.code, 0) << c.file << ": " << r.err;
        std::vector<Row> rows = table_rows(r.out);
        ASSERT_EQ(rows.size(), 1u) << r.out;
        EXPECT_EQ(rows[0].at("LANG 1"), c.lang1) << c.file;
        EXPECT_EQ(rows[0].at("ENCODING"), c.encoding) << c.file;
    }
    // The GB2312 file without --encoding: uchardet's guess, and the language with it.
    Outcome zh = run({"scan", (dir / "zh.srt").string()});
    ASSERT_EQ(zh.code, 0) << zh.err;
    const Row row = table_rows(zh.out).at(0);
    EXPECT_EQ(row.at("LANG 1"), "zh (5)");
    EXPECT_NE(row.at("ENCODING").find(" (guessed)"), std::string::npos) << zh.out;
    // The guessed text reaches the screen as it was written.
    Outcome at = run({"at", "12500", (dir / "ru.srt").string()});
    EXPECT_NE(block(at.out, "primary").find("    " + kRussian[1] + "\n"), std::string::npos) << at.out;
}

// The reader is chosen by extension and confirmed by content; --format overrides.
TEST(ToolFiles, TheReaderFollowsExtensionContentAndFormat) {
    const fs::path dir = scratch_dir() / "formats";
    fs::create_directories(dir);
    const std::string vtt = "WEBVTT\n\n00:00:10.000 --> 00:00:10.900\n" + kEnglish[0] + "\n";
    write_file(dir / "webvtt.srt", vtt);
    write_file(dir / "subrip.txt", srt_of(kEnglish));
    write_file(dir / "plain.srt", srt_of(kEnglish));
    struct Case {
        std::vector<std::string> args;
        const char *reader, *cues;
    };
    const Case cases[] = {
        {{(dir / "webvtt.srt").string()}, "WebVTT", "1"},
        {{"--format", "srt", (dir / "subrip.txt").string()}, "SubRip", "3"},
        {{"--format", "ffmpeg", (dir / "plain.srt").string()}, "FFmpeg srt", "3"},
        {{(dir / "plain.srt").string()}, "SubRip", "3"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"scan"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome r = run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        std::vector<Row> rows = table_rows(r.out);
        ASSERT_EQ(rows.size(), 1u) << r.out;
        EXPECT_EQ(rows[0].at("READER"), c.reader) << c.args.back();
        EXPECT_EQ(rows[0].at("CUES"), c.cues) << c.args.back();
    }
}

}  // namespace
