// Runs the built cuemgr program on the samples and checks what it reports, the way a player
// developer reads it: the table, the JSON for scripts, cues at a time, and the failures.
#include "tool_support.h"

#include <cuemgr/cuemgr.h>
#include <gtest/gtest.h>
#include <yyjson.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tooltest;

// Starts cuemgr as a separate process through run and judges it by its exit code, standard output
// and standard error. Helpers cut the output up: table_rows gives rows keyed by column heading,
// row_for finds one by its source, and block takes the primary or secondary part of what `at`
// prints; JSON is parsed with yyjson. Without a file argument the program works on the sample set,
// where one sidecar repeats a stream of the movie, so six tracks leave five positions, 0 to 4.
// Tests that need other input write it to a scratch folder first.
TEST(ToolScan, DefaultRunShowsLanguagesTheBilingualTrackAndOneDuplicate) {
    Outcome r = run({"scan"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<Row> rows = table_rows(r.out);
    // Two streams of the movie and four sidecars. The rejected duplicate keeps its row.
    ASSERT_EQ(rows.size(), 6u) << r.out;

    const std::map<std::string, std::string> first_language = {
        {"harbor.mkv #1", "en"}, {"harbor.mkv #2", "de"}, {"harbor.en.srt", "en"},
        {"harbor.zh-en.ass", "zh"}, {"harbor.fr.vtt", "fr"}, {"harbor.ru.srt", "ru"}};
    for (const auto &[source, code] : first_language) {
        const Row *row = row_for(rows, source);
        ASSERT_NE(row, nullptr) << source;
        // Compares the code and the " (" after it, so "en" cannot match a longer code, and the
        // number of votes is left open.
        EXPECT_EQ(row->at("LANG 1").substr(0, code.size() + 2), code + " (") << source;
    }

    // Not tested for null here: the loop above has already asserted that this source has a row.
    const Row *zh = row_for(rows, "harbor.zh-en.ass");
    EXPECT_EQ(zh->at("LANG 2").substr(0, 4), "en (");
    EXPECT_EQ(zh->at("BILINGUAL"), "yes");
    EXPECT_EQ(zh->at("NAME"), "Chinese & English.ass");
    for (const Row &row : rows) {
        // Compares addresses, which works because row_for points into `rows` and the loop goes
        // over references to the same elements.
        if (&row != zh) {
            EXPECT_EQ(row.at("BILINGUAL"), "no") << row.at("SOURCE");
        }
    }

    // The sidecar English file has the content of the movie's English stream: same hash, same
    // Index, turned away with the library's warning.
    const Row *embedded = row_for(rows, "harbor.mkv #1");
    const Row *sidecar = row_for(rows, "harbor.en.srt");
    EXPECT_EQ(sidecar->at("FILE HASH"), embedded->at("FILE HASH"));
    // A dash marks a track that is not in the collection; the movie's own stream, added earlier,
    // keeps position 0.
    EXPECT_EQ(sidecar->at("POS"), "-");
    EXPECT_EQ(embedded->at("POS"), "0");
    // Exactly one, so no other track may be turned away.
    EXPECT_EQ(count_of(r.out, "duplicate Index"), 1u) << r.out;
    EXPECT_NE(r.out.find("collection: duplicate Index " + embedded->at("INDEX") + " rejected"), std::string::npos);

    EXPECT_EQ(row_for(rows, "harbor.ru.srt")->at("ENCODING"), "windows-1251");
    EXPECT_EQ(row_for(rows, "harbor.fr.vtt")->at("ENCODING"), "utf-8");
    // The parent lists the duplicate too, so track numbers and positions drift apart after it: the
    // `at` test finds the bilingual file at position 2 as track 3.
    EXPECT_NE(r.out.find("parent \"harbor.mkv\": tracks 0, 1, 2, 3, 4, 5"), std::string::npos) << r.out;
}

TEST(ToolScan, EachSampleAloneGetsItsLanguageAndExtension) {
    struct Case {
        const char *file, *encoding, *lang1, *name;
    };
    // A null encoding means the option is not passed and the program has to settle the encoding
    // itself.
    const Case cases[] = {
        {"harbor.en.srt", nullptr, "en", "English.srt"},
        {"harbor.de.srt", nullptr, "de", "German.srt"},
        {"harbor.fr.vtt", nullptr, "fr", "French.vtt"},
        {"harbor.ru.srt", "windows-1251", "ru", "Russian.srt"},
        {"harbor.zh-en.ass", nullptr, "zh", "Chinese & English.ass"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"scan", kSamples + "/" + c.file};
        // Goes in right after "scan", ahead of the file name.
        if (c.encoding != nullptr) args.insert(args.begin() + 1, {"--encoding", c.encoding});
        Outcome r = run(args);
        ASSERT_EQ(r.code, 0) << c.file << ": " << r.err;
        std::vector<Row> rows = table_rows(r.out);
        ASSERT_EQ(rows.size(), 1u) << r.out;
        // The space ends the code, so a longer code with the same first letters fails.
        EXPECT_EQ(rows[0].at("LANG 1").substr(0, 3), std::string(c.lang1) + " ") << c.file;
        EXPECT_EQ(rows[0].at("NAME"), c.name);
        // The bilingual file has one cue more than the others. Making one side a std::string
        // compares the text; two plain pointers would compare addresses.
        EXPECT_EQ(rows[0].at("CUES"), c.file == std::string("harbor.zh-en.ass") ? "23" : "22");
    }
}

TEST(ToolScan, JsonIsOneLineThatAgreesWithTheTable) {
    Outcome table = run({"scan"});
    Outcome json = run({"scan", "--json"});
    ASSERT_EQ(table.code, 0) << table.err;
    ASSERT_EQ(json.code, 0) << json.err;
    // One newline in all, and the next check puts it at the very end: together they say the output
    // is a single finished line.
    ASSERT_EQ(count_of(json.out, "\n"), 1u);
    ASSERT_EQ(json.out.back(), '\n');

    // The length leaves out that final newline.
    yyjson_doc *doc = yyjson_read(json.out.data(), json.out.size() - 1, 0);
    ASSERT_NE(doc, nullptr) << json.out;
    yyjson_val *root = yyjson_doc_get_root(doc);
    std::vector<Row> rows = table_rows(table.out);
    // Pointers into `rows`, which must not change while they are in use.
    std::vector<const Row *> collected;
    for (const Row &r : rows) {
        // The JSON lists the collection alone, so the row of the rejected duplicate has no
        // counterpart there.
        if (r.at("POS") != "-") collected.push_back(&r);
    }
    EXPECT_EQ(yyjson_get_int(yyjson_obj_get(root, "collection_count")), static_cast<int>(collected.size()));
    yyjson_val *items = yyjson_obj_get(root, "items");
    ASSERT_EQ(yyjson_arr_size(items), collected.size());
    for (size_t i = 0; i < collected.size(); ++i) {
        yyjson_val *item = yyjson_arr_get(items, i);
        const Row &row = *collected[i];
        // Copies the string, since yyjson's own belongs to the document and goes when that is
        // freed.
        auto str = [&](const char *key) { return std::string(yyjson_get_str(yyjson_obj_get(item, key))); };
        auto num = [&](const char *key) { return std::to_string(yyjson_get_int(yyjson_obj_get(item, key))); };
        // Positions in the table must run from 0 without gaps, in the order of the JSON items.
        EXPECT_EQ(row.at("POS"), std::to_string(i));
        EXPECT_EQ(num("id"), row.at("ID"));
        EXPECT_EQ(num("index"), row.at("INDEX"));
        EXPECT_EQ(str("file_hash"), row.at("FILE HASH"));
        EXPECT_EQ(num("cues"), row.at("CUES"));
        // The cell holds code and votes, such as "en (22)"; the JSON has the code alone, so the
        // cell is cut at the first space.
        EXPECT_EQ(str("lang1"), row.at("LANG 1").substr(0, row.at("LANG 1").find(' ')));
        // The table shows a missing second language as a dash, the JSON as an empty string.
        std::string lang2 = row.at("LANG 2") == "-" ? "" : row.at("LANG 2").substr(0, row.at("LANG 2").find(' '));
        EXPECT_EQ(str("lang2"), lang2);
        EXPECT_EQ(str("parent"), "harbor.mkv");
        EXPECT_EQ(num("delay_ms"), "0");
    }
    yyjson_doc_free(doc);
}

// Both halves of the bilingual name are translated, while the " & " and the file extension stay
// the same in each language.
TEST(ToolScan, UiLangTranslatesTheMenuNames) {
    struct Case {
        const char *lang, *bilingual, *russian;
    };
    const Case cases[] = {
        {"de", "Chinesisch & Englisch.ass", "Russisch.srt"},
        {"fr", "Chinois & Anglais.ass", "Russe.srt"},
        {"zh", "中文 & 英语.ass", "俄语.srt"},
    };
    for (const Case &c : cases) {
        Outcome r = run({"scan", "--ui-lang", c.lang});
        ASSERT_EQ(r.code, 0) << r.err;
        std::vector<Row> rows = table_rows(r.out);
        ASSERT_EQ(rows.size(), 6u) << r.out;
        EXPECT_EQ(row_for(rows, "harbor.zh-en.ass")->at("NAME"), c.bilingual) << c.lang;
        EXPECT_EQ(row_for(rows, "harbor.ru.srt")->at("NAME"), c.russian) << c.lang;
    }
}

// CLD2 names a language for short mixed lines too but does not trust it; such lines cast no
// vote, nor do lines it cannot place at all.
TEST(ToolScan, OnlyLinesTheDetectorTrustsVote) {
    const fs::path srt = scratch_dir() / "short.srt";
    // Only the first line is expected to count. The others mix two scripts or are a single name.
    const char *lines[] = {"Good night, Mara.", "灯塔港 LIGHTHOUSE HARBOR", "渡轮 The ferry", "Tobias 托比亚斯", "Mara?"};
    {
        // The stream lives in its own block, so the file is flushed and closed before cuemgr opens
        // it.
        std::ofstream out(srt, std::ios::binary);
        int n = 0;
        for (const char *line : lines) {
            ++n;
            // The cue number doubles as the seconds digit: cue 2 runs from 00:00:02,000 to
            // 00:00:02,900. This holds for up to nine lines.
            out << n << "\n00:00:0" << n << ",000 --> 00:00:0" << n << ",900\n" << line << "\n\n";
        }
    }
    Outcome r = run({"scan", srt.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<Row> rows = table_rows(r.out);
    ASSERT_EQ(rows.size(), 1u) << r.out;
    // Lines without a vote are still cues.
    EXPECT_EQ(rows[0].at("CUES"), "5");
    // The number in brackets is the count of votes: one of the five lines.
    EXPECT_EQ(rows[0].at("LANG 1"), "en (1)");
    EXPECT_EQ(rows[0].at("LANG 2"), "-");
}

// The parent text of a sidecar: the container on the command line or beside it, the name up
// to the first dot, or --media.
TEST(ToolScan, SidecarParentComesFromItsMediaFile) {
    const fs::path dir = scratch_dir() / "beside";
    fs::create_directories(dir);
    // Overwriting lets the test run again in a folder that an earlier run filled.
    fs::copy_file(CUEMGR_SAMPLE_MKV, dir / "harbor.mkv", fs::copy_options::overwrite_existing);
    fs::copy_file(kSamples + "/harbor.fr.vtt", dir / "harbor.fr.vtt", fs::copy_options::overwrite_existing);
    struct Case {
        std::vector<std::string> args;
        std::string parent;
    };
    const std::string vtt = kSamples + "/harbor.fr.vtt";
    // The same sidecar is tried in four settings. Alone it falls back to its name up to the first
    // dot, "harbor"; with the movie on the command line or in the same folder it takes the movie's
    // file name; with --media it takes the last part of the path given.
    const Case cases[] = {
        {{vtt}, "harbor"},
        {{vtt, CUEMGR_SAMPLE_MKV}, "harbor.mkv"},
        {{"--media", "/films/Harbor (2026).mp4", vtt}, "Harbor (2026).mp4"},
        {{(dir / "harbor.fr.vtt").string()}, "harbor.mkv"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"scan", "--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome r = run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        yyjson_doc *doc = yyjson_read(r.out.data(), r.out.size(), 0);
        ASSERT_NE(doc, nullptr) << r.out;
        yyjson_val *items = yyjson_obj_get(yyjson_doc_get_root(doc), "items");
        size_t i, n;
        yyjson_val *item;
        // With the movie on the command line its own streams are items too, and they must name the
        // same parent as the sidecar.
        yyjson_arr_foreach(items, i, n, item) {
            EXPECT_EQ(yyjson_get_str(yyjson_obj_get(item, "parent")), c.parent) << c.args[0];
        }
        yyjson_doc_free(doc);
    }
}

TEST(ToolScan, BitmapStreamsBecomeTimedPgsTracksWithoutLines) {
    const fs::path dir = scratch_dir() / "pgs";
    fs::create_directories(dir);
    const fs::path sup = dir / "film.sup", mkv = dir / "film.mkv";
    // Each pair is a time and whether a picture appears (true) or the screen is cleared (false).
    // The four sets therefore make two cues, 1000 to 3000 and 5000 to 6500.
    write_pgs(sup, {{1000, true}, {3000, false}, {5000, true}, {6500, false}});
    // -copyts keeps the first picture at 1 s, where FFmpeg would otherwise move the start of the
    // input to zero. The order of the maps makes the pictures stream 0 and the German text stream
    // 1, the numbers checked below. The paths stand in single quotes for the shell.
    const std::string mux = std::string(FFMPEG_EXECUTABLE) + " -nostdin -loglevel error -y -copyts -i '" + sup.string() +
                            "' -i '" + kSamples + "/harbor.de.srt' -map 0 -map 1 -c copy '" + mkv.string() + "'";
    ASSERT_EQ(std::system(mux.c_str()), 0) << mux;

    Outcome alone = run({"scan", sup.string()});
    ASSERT_EQ(alone.code, 0) << alone.err;
    std::vector<Row> rows = table_rows(alone.out);
    ASSERT_EQ(rows.size(), 1u) << alone.out;
    EXPECT_EQ(rows[0].at("NAME"), "PGS");  // " PGS", its leading space eaten by the column gap
    // Looks at the raw output, because the parsed cell has lost the space that begins the name:
    // two spaces of column gap and that one make three.
    EXPECT_NE(alone.out.find("   PGS  -  "), std::string::npos) << alone.out;
    EXPECT_EQ(rows[0].at("CUES"), "2");
    // There is no text to detect a language from or to decode, so both columns show a dash.
    EXPECT_EQ(rows[0].at("LANG 1"), "-");
    EXPECT_EQ(rows[0].at("ENCODING"), "-");

    Outcome embedded = run({"scan", mkv.string()});
    ASSERT_EQ(embedded.code, 0) << embedded.err;
    rows = table_rows(embedded.out);
    ASSERT_EQ(rows.size(), 2u) << embedded.out;
    EXPECT_EQ(row_for(rows, "film.mkv #0")->at("NAME"), "PGS");
    EXPECT_EQ(row_for(rows, "film.mkv #1")->at("NAME"), "German.srt");
    EXPECT_NE(embedded.out.find("parent \"film.mkv\": tracks 0, 1"), std::string::npos) << embedded.out;

    // A picture shows from its display set until the next one clears it.
    Outcome at = run({"at", "2999", mkv.string()});
    ASSERT_EQ(at.code, 0) << at.err;
    EXPECT_NE(block(at.out, "primary").find("cue 0  00:00:01.000 --> 00:00:03.000\n    (picture)\n  active cues: 1"),
              std::string::npos) << at.out;
    at = run({"at", "3000", sup.string()});
    EXPECT_NE(block(at.out, "primary").find("no cue"), std::string::npos) << at.out;
}

// A track is looked up at the asked time plus its own delay. At 21500 with +1500 ms the German
// file is read at 23000, inside its cue 5 (22500 to 26000); with -4000 ms the English one is read
// at 17500, inside its cue 4. The number before the equals sign in --delay is a position in the
// collection.
TEST(ToolAt, PrimaryAndSecondaryFollowTheirOwnDelays) {
    struct Case {
        std::vector<std::string> args;
        std::string primary, secondary;  // text that must stand in each block
    };
    // The times also try the accepted forms: "00:00:21.500", "21500" and "0:21.5" are the same
    // moment. Each expected text is only a piece of its block, long enough to fix the cue and the
    // delay. With --sync the cues themselves have moved, so the delay reads 0 and cue 5 starts at
    // 21.000 instead of 22.500.
    const Case cases[] = {
        // No delay: the German file runs 1.5 s late and still shows its previous cue.
        {{"00:00:21.500"},
         "cue 5  00:00:21.000 --> 00:00:24.500\n    He oiled it every Sunday,\n    even when he could no longer walk.\n",
         "track time 00:00:21.500\n  cue 4  00:00:18.500 --> 00:00:22.000\n    Glaubst du wirklich"},
        // The German delay alone brings its cue in line.
        {{"21500", "--delay", "1=1500"},
         "track time 00:00:21.500\n  cue 5 ",
         "delay +1500 ms, track time 00:00:23.000\n  cue 5  00:00:22.500 --> 00:00:26.000\n    Er hat ihn jeden Sonntag geölt,\n"},
        // --sync finds the German file's lateness itself and moves its cues onto the English
        // clock: the right cue at the same time, without a delay.
        {{"0:21.5", "--sync"},
         "track time 00:00:21.500\n  cue 5 ",
         "German.srt  (position 1, track 1, harbor.mkv #2)\n"
         "  synced to the primary: delay +1500 ms, rate 1, 1 segment, score 0.844 -> 1.000\n"
         "  delay 0 ms, track time 00:00:21.500\n  cue 5  00:00:21.000 --> 00:00:24.500\n    Er hat ihn jeden Sonntag geölt,\n"},
        // Different delays at once: the primary four seconds back, the secondary forward.
        {{"0:21.5", "--delay=0=-4000", "--delay", "1=1500"},
         "delay -4000 ms, track time 00:00:17.500\n  cue 4  00:00:17.000 --> 00:00:20.500\n    Do you really think",
         "delay +1500 ms, track time 00:00:23.000\n  cue 5 "},
        // Between two cues the primary shows nothing, while the bilingual track still shows its
        // sign, which spans the whole scene.
        {{"4700", "--secondary", "2"},
         "no cue\n  active cues: 0",
         "Chinese & English.ass  (position 2, track 3, harbor.zh-en.ass)\n  delay 0 ms, track time 00:00:04.700\n"
         "  cue 0  00:00:00.000 --> 00:01:30.000\n     灯塔港 · 最后一班渡轮\n  active cues: 1"},
        // During a line the dialogue outranks the sign; both are active. The cleaned parts are
        // the cue's lines now: Chinese, then English.
        {{"00:00:10", "--primary", "2", "--secondary", "0"},
         "cue 3  00:00:09.000 --> 00:00:12.500\n     我祖父在老鱼市场后面放着一条小船。\n     My grandfather kept a small boat behind the old fish market.\n  active cues: 2\n    0  ",
         "English.srt  (position 0"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"at"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome r = run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        // Searched in its own block only, so a cue printed for the wrong track does not pass.
        EXPECT_NE(block(r.out, "primary").find(c.primary), std::string::npos) << c.args[0] << "\n" << r.out;
        EXPECT_NE(block(r.out, "secondary").find(c.secondary), std::string::npos) << c.args[0] << "\n" << r.out;
    }
}

TEST(ToolErrors, ClearMessageAndExitCodeWithoutCrash) {
    const fs::path dir = scratch_dir();
    // A short silent WAV file: audio, no subtitle stream.
    const fs::path wav = dir / "silence.wav";
    {
        std::ofstream out(wav, std::ios::binary);
        // 800 samples at 8000 Hz are a tenth of a second.
        const uint32_t rate = 8000, samples = 800;
        // Writes the bytes in the machine's own order, which matches RIFF on a little-endian
        // machine.
        auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char *>(&v), 4); };
        auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char *>(&v), 2); };
        // The RIFF size counts all that follows its own eight bytes: 36 of headers and 1600 of
        // sound, 1636 here.
        out.write("RIFF", 4); u32(36 + samples * 2); out.write("WAVEfmt ", 8);
        // The 16 bytes of the format chunk: PCM, one channel, the sample rate, 16000 bytes a
        // second, 2 bytes a sample, 16 bits.
        u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
        out.write("data", 4); u32(samples * 2);
        for (uint32_t i = 0; i < samples; ++i) u16(0);
    }
    const std::string ru = kSamples + "/harbor.ru.srt";
    // Control bytes named .srt: no text in any encoding.
    const std::string bad = (dir / "bad.srt").string();
    // The length 12 has to be given, because the data starts with a zero byte and would otherwise
    // end there. The unnamed stream closes at the end of the statement, so the file is complete
    // before it is scanned.
    std::ofstream(bad, std::ios::binary) << std::string("\x00\x01\x02\x03\xFF\xFE\x04\x05\x06\x9C\x00\x17", 12);
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string message;
    };
    // Code 1 is for input that cannot be used: a missing file, no subtitles in it, binary data,
    // invalid UTF-8. Code 2 is for a command line that is wrong in itself. The range 0..4 in the
    // --primary message follows from the sample set's five collected tracks. The bytes C0 80 are
    // an overlong form of zero, which UTF-8 forbids.
    const Case cases[] = {
        {{"scan", (dir / "missing.srt").string()}, 1, "missing.srt: not found"},
        {{"scan", wav.string()}, 1, "silence.wav: no subtitle stream"},
        {{"scan", bad}, 1, "bad.srt: not a subtitle file (binary data)"},
        {{"at", "1:00", bad}, 1, "bad.srt: not a subtitle file (binary data)"},
        {{"scan", "--encoding", "klingon-8", ru}, 2, "unknown encoding 'klingon-8'"},
        {{"scan", "--encoding", "x-iscii-de", ru}, 2, "'x-iscii-de' is one of the library's names, but this system's iconv cannot convert"},
        {{"scan", "--format", "sami", ru}, 2, "--format takes srt, vtt, ass, ttml or ffmpeg"},
        {{"at", "12:xx"}, 2, "bad TIME '12:xx'"},
        {{"at", "1:75"}, 2, "bad TIME '1:75'"},
        {{"at"}, 2, "TIME is missing"},
        {{"at", "0", "--primary", "9"}, 2, "--primary 9: the collection has positions 0..4"},
        {{"at", "0", "--delay", "1"}, 2, "--delay takes N=MS"},
        {{"at", "0", "--delay", "1=soon"}, 2, "'soon' is not a 32-bit number"},
        {{"scan", "--ui-lang", "xx"}, 2, "unknown UI language 'xx'"},
        {{"scan", "--frobnicate"}, 2, "unknown option --frobnicate"},
        {{"scan", "--encoding"}, 2, "--encoding needs a value"},
        {{"play"}, 2, "unknown command 'play'"},
        {{"hash"}, 2, "hash takes one argument"},
        {{"hash", "\xC0\x80"}, 1, "not valid UTF-8"},
    };
    for (const Case &c : cases) {
        Outcome r = run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "") << ": " << r.err;
        // A failure leaves standard output empty, so a script reading it never gets half a result;
        // the whole report is one line on standard error.
        EXPECT_EQ(r.out, "");
        // Searching backwards from position 0 can match only at the very start, so this tests the
        // prefix.
        EXPECT_EQ(r.err.rfind("cuemgr: ", 0), 0u) << r.err;
        EXPECT_EQ(count_of(r.err, "\n"), 1u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST(ToolSmallCommands, HashCleanAndCodepagesMatchTheLibrary) {
    Outcome h = run({"hash", "Hello"});
    int32_t expected = 0;
    // The expected hash comes from the library itself, called in this process, so the test checks
    // agreement and holds no number of its own.
    ASSERT_EQ(cuemgr_stable_hash_utf8("Hello", &expected), 0);
    EXPECT_EQ(h.code, 0);
    EXPECT_EQ(h.out, std::to_string(expected) + "\n");

    Outcome c = run({"clean", "{\\an8}Top\\Nbottom \"x\"{\\i1}"});
    EXPECT_EQ(c.code, 0);
    // Each cleaned part is printed on its own line, in quotes and with inner quotes escaped. The
    // tag blocks at the start and end each leave a space, and \N splits the text in two.
    EXPECT_EQ(c.out, "\" Top\"\n\"bottom \\\"x\\\" \"\n");

    Outcome p = run({"codepages"});
    EXPECT_EQ(p.code, 0);
    std::vector<std::string> lines = split_lines(p.out);
    // A heading, 140 names and the count line; the names are therefore at indexes 1 to 140.
    ASSERT_EQ(lines.size(), 142u);
    EXPECT_NE(lines[1].find("IBM037"), std::string::npos);
    EXPECT_NE(lines[43].find("windows-1251"), std::string::npos);
    EXPECT_NE(lines[43].find("yes"), std::string::npos);
    EXPECT_NE(lines[140].find("utf-8"), std::string::npos);
    // The count line counts the rows marked yes, and a name marked no is refused by --encoding
    // with a message that says it is the library's name but does not convert here.
    size_t yes = 0;
    std::string refused;
    for (size_t i = 1; i <= 140; ++i) {
        // The size is tested first because on a shorter line the subtraction would wrap round and
        // compare would throw.
        if (lines[i].size() >= 3 && lines[i].compare(lines[i].size() - 3, 3, "yes") == 0) {
            ++yes;
        } else if (refused.empty()) {
            // Keeps the name, the second word, of the first row that is not marked yes.
            std::istringstream row(lines[i]);
            std::string number;
            row >> number >> refused;
        }
    }
    EXPECT_EQ(lines[141], std::to_string(yes) + " of 140 names convert with this system's iconv");
    // Where iconv converts every name there is nothing to refuse, and this part is left out.
    if (!refused.empty()) {
        Outcome r = run({"scan", "--encoding", refused, std::string(CUEMGR_SAMPLES_DIR) + "/harbor.ru.srt"});
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("'" + refused + "' is one of the library's names, but this system's iconv "
                             "cannot convert from it"), std::string::npos) << r.err;
    }
    // A name the library does not have gets a different message from one it has but iconv cannot
    // convert.
    Outcome unknown = run({"scan", "--encoding", "no-such-code-page", std::string(CUEMGR_SAMPLES_DIR) + "/harbor.ru.srt"});
    EXPECT_EQ(unknown.code, 2);
    EXPECT_NE(unknown.err.find("unknown encoding 'no-such-code-page'"), std::string::npos) << unknown.err;
}

// Help that was asked for is a success with code 0 and goes to standard output; running the
// program with no arguments is a usage error with code 2. Only scan and at have to explain the
// parent text and --media.
TEST(ToolHelp, EveryCommandExplainsItselfAndTheParentText) {
    for (const char *command : {"scan", "at", "sync", "codepages", "hash", "clean"}) {
        Outcome r = run({command, "--help"});
        EXPECT_EQ(r.code, 0) << command;
        EXPECT_NE(r.out.find(std::string("usage: cuemgr ") + command), std::string::npos) << command;
    }
    for (const char *command : {"scan", "at"}) {
        Outcome r = run({command, "--help"});
        EXPECT_NE(r.out.find("Parent text"), std::string::npos);
        EXPECT_NE(r.out.find("--media FILE"), std::string::npos);
    }
    Outcome top = run({"--help"});
    EXPECT_EQ(top.code, 0);
    EXPECT_NE(top.out.find("Exit codes"), std::string::npos);
    EXPECT_EQ(run({}).code, 2);
}

}  // namespace

