// The tool on text files in the encodings the world writes them in: every usual legacy code
// page read without a hint, the Unicode forms by their marks, one bad byte replaced rather
// than losing the file, names and tags that are not UTF-8, and a scan past the library's
// 64 tracks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "legacy_texts.h"
#include "tool_support.h"

namespace {

using namespace tooltest;

std::string clock(int64_t ms) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld,%03lld", static_cast<long long>(ms / 3600000),
                  static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                  static_cast<long long>(ms % 1000));
    return buf;
}

// A SubRip file of `cues` cues: the lines all showing together first (so that one `at` sees
// every one), then one cue at a time cycling through them, then the lines together again at
// `last_group_ms()`.
constexpr int64_t kGroupSpan = 8000;
int64_t last_group_ms(int cues, size_t lines) { return 20000 + static_cast<int64_t>(cues - 2 * static_cast<int>(lines)) * 1000; }

std::string srt_of(const std::vector<std::string> &lines, int cues) {
    std::string s;
    int number = 1;
    auto cue = [&](int64_t start, int64_t end, const std::string &text) {
        s += std::to_string(number++) + "\n" + clock(start) + " --> " + clock(end) + "\n" + text + "\n\n";
    };
    for (size_t i = 0; i < lines.size(); ++i) cue(1000 + static_cast<int64_t>(i) * 10, 1000 + kGroupSpan, lines[i]);
    if (cues <= static_cast<int>(lines.size())) return s;
    const int middle = cues - 2 * static_cast<int>(lines.size());
    for (int k = 0; k < middle; ++k) cue(20000 + k * 1000, 20000 + k * 1000 + 900, lines[static_cast<size_t>(k) % lines.size()]);
    const int64_t last = last_group_ms(cues, lines.size());
    for (size_t i = 0; i < lines.size(); ++i) cue(last + static_cast<int64_t>(i) * 10, last + kGroupSpan, lines[i]);
    return s;
}

std::vector<std::string> lines_of(const LegacyLanguage &l) { return {l.lines.begin(), l.lines.end()}; }

struct LegacyCase {
    const LegacyLanguage *language;
    const char *encoding;
    int cues;
};

std::vector<LegacyCase> legacy_cases() {
    std::vector<LegacyCase> all;
    for (const LegacyLanguage &l : legacy_languages()) {
        for (const char *e : l.encodings) {
            for (int cues : {5, 500}) all.push_back({&l, e, cues});
        }
    }
    return all;
}

std::string case_name(const ::testing::TestParamInfo<LegacyCase> &info) {
    return as_test_name(std::string(info.param.language->code) + "_" + info.param.encoding + "_" +
                        std::to_string(info.param.cues));
}

class LegacyEncoding : public ::testing::TestWithParam<LegacyCase> {};

// Written with iconv in the language's usual code page and read without --encoding and without
// a language in the file name: the original text, with the encoding shown as guessed.
TEST_P(LegacyEncoding, ReadsTheOriginalTextWithoutAHint) {
    const LegacyCase &c = GetParam();
    const std::vector<std::string> lines = lines_of(*c.language);
    const fs::path dir = scratch_dir() / "legacy";
    fs::create_directories(dir);
    const fs::path file = dir / (case_name(::testing::TestParamInfo<LegacyCase>(c, 0)) + ".srt");
    write_file(file, encoded(srt_of(lines, c.cues), c.encoding));

    const Outcome scan = run({"scan", file.string()});
    ASSERT_EQ(scan.code, 0) << scan.err;
    const std::vector<Row> rows = table_rows(scan.out);
    ASSERT_EQ(rows.size(), 1u) << scan.out;
    EXPECT_EQ(rows[0].at("CUES"), std::to_string(c.cues));
    const std::string &shown = rows[0].at("ENCODING");
    EXPECT_NE(shown.find("(guessed)"), std::string::npos) << shown;
    EXPECT_EQ(scan.out.find("replaced by U+FFFD"), std::string::npos) << scan.out;
    EXPECT_EQ(scan.out.find("may be wrong"), std::string::npos) << scan.out;

    std::vector<int64_t> times = {1000 + kGroupSpan / 2};
    if (c.cues > 5) times.push_back(last_group_ms(c.cues, lines.size()) + kGroupSpan / 2);
    bool exact = true;
    for (int64_t t : times) {
        const Outcome at = run({"at", std::to_string(t), file.string()});
        ASSERT_EQ(at.code, 0) << at.err;
        for (const std::string &line : lines) {
            const bool found = at.out.find(line) != std::string::npos;
            exact = exact && found;
            EXPECT_TRUE(found) << c.encoding << " at " << t << ": " << line << "\n" << at.out;
        }
    }
    // What each read gave, for the record.
    std::cout << "[ legacy ] " << c.language->code << " " << c.encoding << " " << c.cues << " cues: " << shown << ", "
              << (exact ? "exact" : "WRONG") << '\n';
}

INSTANTIATE_TEST_SUITE_P(Languages, LegacyEncoding, ::testing::ValuesIn(legacy_cases()), case_name);

// Windows code pages differ from their ISO twins by typographic punctuation (curly quotes,
// dashes, the ellipsis, œ), which an ISO reading turns into control characters.
TEST(ToolEncodings, TypographicPunctuationPicksTheWindowsCodePage) {
    const fs::path dir = scratch_dir() / "typography";
    fs::create_directories(dir);
    const struct {
        const char *name, *encoding, *shown;
        std::string line;
    } cases[] = {
        {"fr.srt", "WINDOWS-1252", "Windows-1252 (guessed)", "« Œuvre », dit-il… “C’est l’été, le cœur léger.”"},
        {"pl.srt", "WINDOWS-1250", "windows-1250 (guessed)", "„Dzień dobry” – powiedział rybak, patrząc na łódź."},
    };
    for (const auto &c : cases) {
        const fs::path file = dir / c.name;
        write_file(file, encoded("1\n00:00:01,000 --> 00:00:02,000\n" + c.line + "\n\n", c.encoding));
        const std::vector<Row> rows = table_rows(run({"scan", file.string()}).out);
        ASSERT_EQ(rows.size(), 1u) << c.name;
        EXPECT_EQ(rows[0].at("ENCODING"), c.shown) << c.name;
        EXPECT_NE(run({"at", "1500", file.string()}).out.find(c.line), std::string::npos) << c.name;
    }
}

// One short line, or a few words among English ones: too little for the detector alone, and
// where a wrong reading can look like words of a script of its own (Hebrew as Greek, Chinese
// characters out of Hebrew or Ukrainian bytes, half-width katakana out of KOI8-U).
TEST(ToolEncodings, ShortTextsAndWordsAmongEnglish) {
    const fs::path dir = scratch_dir() / "short";
    fs::create_directories(dir);
    const struct {
        const char *encoding;
        std::string line;
    } cases[] = {
        {"WINDOWS-1250", "Łódź"},
        {"WINDOWS-1250", "Dobrý den, jak se máte?"},
        {"WINDOWS-1251", "Привет"},
        {"KOI8-U", "Мій дід тримав маленький човен за старим рибним ринком."},
        {"WINDOWS-1251", "Мій дід тримав маленький човен за старим рибним ринком."},
        {"WINDOWS-1255", "Shalom means שלום, and toda means תודה."},
        {"WINDOWS-1255", "The ferry (מעבורת) is late."},
        {"WINDOWS-1255", "לילה טוב, מרה."},
        {"WINDOWS-1253", "Καλημέρα, Μάρα."},
        {"WINDOWS-1254", "Teşekkürler, görüşürüz."},
        {"EUC-KR", "잘 자, 마라."},
        {"BIG5", "我祖父在老魚市場後面放著一條小船。"},
        {"WINDOWS-1252", "This is the first subtitle, at the café."},
    };
    int n = 0;
    for (const auto &c : cases) {
        const fs::path file = dir / ("short" + std::to_string(n++) + ".srt");
        write_file(file, encoded("1\n00:00:01,000 --> 00:00:02,000\n" + c.line + "\n\n2\n00:00:03,000 --> 00:00:04,000\nOK\n\n",
                                 c.encoding));
        const Outcome at = run({"at", "1500", file.string()});
        EXPECT_EQ(at.code, 0) << at.err;
        EXPECT_NE(at.out.find(c.line), std::string::npos) << c.encoding << ": " << c.line << "\n" << at.out;
    }
}

// A language named in the file name, or by a container's tag, decides a text too short for the
// detector: one Hebrew word in windows-1255 reads as a Greek word in ISO-8859-7 just as well.
TEST(ToolEncodings, TheLanguageOfTheFileNameOrTheTagHelpsTheGuess) {
    const fs::path dir = scratch_dir() / "hints";
    fs::create_directories(dir);
    const std::string hebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";  // shalom
    const std::string bytes = encoded("1\n00:00:01,000 --> 00:00:02,000\n" + hebrew + "\n\n", "WINDOWS-1255");
    write_file(dir / "movie.he.srt", bytes);
    write_file(dir / "plain.srt", bytes);
    const Outcome named = run({"at", "1500", (dir / "movie.he.srt").string()});
    EXPECT_NE(named.out.find(hebrew), std::string::npos) << named.out;
    // The same bytes in a Matroska stream tagged Hebrew.
    const fs::path mkv = dir / "tagged.mkv";
    const std::string cmd = std::string(FFMPEG_EXECUTABLE) + " -nostdin -loglevel error -y -i '" +
                            (dir / "plain.srt").string() + "' -map 0 -c:s copy -metadata:s:s:0 language=heb '" +
                            mkv.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const Outcome tagged = run({"at", "1500", mkv.string()});
    EXPECT_EQ(tagged.code, 0) << tagged.err;
    EXPECT_NE(tagged.out.find(hebrew), std::string::npos) << tagged.out;
    // A name that no reading fits gives way to the detector: Polish named German.
    const LegacyLanguage &polish = legacy_languages().front();
    write_file(dir / "movie.de.srt", encoded(srt_of(lines_of(polish), 5), "WINDOWS-1250"));
    const Outcome misnamed = run({"at", "5000", (dir / "movie.de.srt").string()});
    for (const std::string &line : polish.lines) EXPECT_NE(misnamed.out.find(line), std::string::npos) << line;
}

// UTF-32 by its marks; one bad byte in UTF-8, in a legacy file and in UTF-16 costs that
// byte, shown as U+FFFD and counted in a warning, not the file.
TEST(ToolEncodings, UnicodeFormsAndBadBytes) {
    const fs::path dir = scratch_dir() / "bad";
    fs::create_directories(dir);
    const std::string line = "Zażółć gęślą jaźń, powiedział rybak.";
    const std::string srt = "1\n00:00:01,000 --> 00:00:02,000\n" + line + "\n\n";
    const std::string r = "\xEF\xBF\xBD";
    std::string stray = srt;
    stray.insert(stray.find("rybak"), "\xFF");
    std::string legacy = encoded(srt, "WINDOWS-1250");
    legacy.insert(legacy.find("rybak"), "\x98");  // no character in windows-1250
    const std::string utf16 = "\xFF\xFE" + encoded(srt, "UTF-16LE");
    std::string lone = utf16;
    lone.insert(lone.find(std::string("r\0y", 3)), std::string("\x00\xD8", 2));
    const struct {
        const char *name;
        std::string bytes;
        std::vector<std::string> options;
        const char *encoding;
        std::string shown;
        int replaced;
    } cases[] = {
        {"utf32le.srt", std::string("\xFF\xFE\0\0", 4) + encoded(srt, "UTF-32LE"), {}, "utf-32", line, 0},
        {"utf32be.srt", std::string("\0\0\xFE\xFF", 4) + encoded(srt, "UTF-32BE"), {}, "utf-32BE", line, 0},
        {"utf32le-named.srt", encoded(srt, "UTF-32LE"), {"--encoding", "UTF-32LE"}, "utf-32", line, 0},
        {"stray.srt", stray, {}, "utf-8 (guessed)", "powiedział " + r + "rybak", 1},
        {"stray-named.srt", stray, {"--encoding", "utf-8"}, "utf-8", "powiedział " + r + "rybak", 1},
        {"legacy.srt", legacy, {}, "windows-1250 (guessed)", "powiedział " + r + "rybak", 1},
        {"odd.srt", utf16 + "\n", {}, "utf-16", line, 1},
        {"lone.srt", lone, {}, "utf-16", "powiedział " + r + "rybak", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / c.name;
        write_file(file, c.bytes);
        std::vector<std::string> args = {"scan", file.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Outcome scan = run(args);
        ASSERT_EQ(scan.code, 0) << scan.err;
        const std::vector<Row> rows = table_rows(scan.out);
        ASSERT_EQ(rows.size(), 1u) << scan.out;
        EXPECT_EQ(rows[0].at("CUES"), "1");
        EXPECT_EQ(rows[0].at("ENCODING"), c.encoding);
        const std::string warning = c.replaced == 1 ? "1 sequence that was not text" : "sequences that were not text";
        EXPECT_EQ(scan.out.find("replaced by U+FFFD") != std::string::npos, c.replaced > 0) << scan.out;
        if (c.replaced > 0) {
            EXPECT_NE(scan.out.find(warning), std::string::npos) << scan.out;
        }
        args[0] = "1500";
        args.insert(args.begin(), "at");
        const Outcome at = run(args);
        EXPECT_NE(at.out.find(c.shown), std::string::npos) << at.out;
    }

    // The same in a Matroska stream: the one broken packet is repaired, the UTF-8 ones stay.
    std::string mixed;
    for (int i = 0; i < 3; ++i) {
        mixed += std::to_string(i + 1) + "\n00:00:0" + std::to_string(2 * i + 1) + ",000 --> 00:00:0" +
                 std::to_string(2 * i + 2) + ",000\n" + line + "\n\n";
    }
    mixed += "4\n00:00:07,000 --> 00:00:08,000\nZa\xC5\xBC\xFF\xC3\xB3\xC5\x82\xC4\x87\n\n";
    write_file(dir / "mixed.srt", mixed);
    const fs::path mkv = dir / "mixed.mkv";
    const std::string cmd = std::string(FFMPEG_EXECUTABLE) + " -nostdin -loglevel error -y -i '" +
                            (dir / "mixed.srt").string() + "' -map 0 -c:s copy '" + mkv.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const Outcome scan = run({"scan", mkv.string()});
    ASSERT_EQ(scan.code, 0) << scan.err;
    ASSERT_EQ(table_rows(scan.out).size(), 1u) << scan.out;
    EXPECT_EQ(table_rows(scan.out)[0].at("ENCODING"), "utf-8 (guessed)");
    EXPECT_EQ(table_rows(scan.out)[0].at("CUES"), "4");
    EXPECT_NE(scan.out.find("1 sequence that was not text"), std::string::npos) << scan.out;
    EXPECT_NE(run({"at", "1500", mkv.string()}).out.find(line), std::string::npos);
    EXPECT_NE(run({"at", "7500", mkv.string()}).out.find("Za\xC5\xBC" + r + "\xC3\xB3\xC5\x82\xC4\x87"), std::string::npos);
}

// Past the library's 64 tracks, each further file is one failure naming it; the 64 others
// are all listed. A file name and a container tag that are not UTF-8 reach the library as
// UTF-8, and the JSON summary is whole.
TEST(ToolEncodings, SeventyFilesAndNamesAndTagsThatAreNotUtf8) {
    const fs::path dir = scratch_dir() / "seventy";
    fs::create_directories(dir);
    std::vector<std::string> args = {"scan"};
    for (int i = 0; i < 70; ++i) {
        const fs::path file = dir / ("part" + std::to_string(100 + i) + ".srt");
        write_file(file, "1\n00:00:01,000 --> 00:00:02,000\nThe ferry number " + std::to_string(i) +
                             " leaves the old harbour at dawn.\n\n");
        args.push_back(file.string());
    }
    const Outcome r = run(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(table_rows(r.out).size(), 64u) << r.out;
    const std::vector<std::string> err = split_lines(r.err);
    ASSERT_EQ(err.size(), 6u) << r.err;
    for (size_t i = 0; i < err.size(); ++i) {
        EXPECT_EQ(err[i], "cuemgr: " + args[65 + i] + ": the library refused the track: too many handles");
    }

    // A name with a byte that is not UTF-8, and a Matroska stream whose language tag has one
    // (its text is digits only, so the tag is what would vote).
    const fs::path odd = dir / "caf\xE9.srt";
    write_file(odd, "1\n00:00:01,000 --> 00:00:02,000\nThe ferry leaves the old harbour at dawn.\n\n");
    const fs::path digits = dir / "digits.srt";
    write_file(digits, "1\n00:00:01,000 --> 00:00:02,000\n1 2 3\n\n");
    const fs::path mkv = dir / "tagged.mkv";
    const std::string cmd = std::string(FFMPEG_EXECUTABLE) + " -nostdin -loglevel error -y -i '" + digits.string() +
                            "' -map 0 -c:s copy -metadata:s:s:0 language=\"$(printf 'e\\377n')\" '" + mkv.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const Outcome json = run({"scan", "--json", odd.string(), mkv.string()});
    EXPECT_EQ(json.code, 0) << json.err;
    EXPECT_NE(json.out, "{}\n");
    EXPECT_NE(json.out.find("\"collection_count\":2"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"parent\":\"caf\xEF\xBF\xBD\""), std::string::npos) << json.out;
    const std::vector<Row> rows = table_rows(run({"scan", odd.string(), mkv.string()}).out);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("SOURCE"), "caf\xEF\xBF\xBD.srt");
}

}  // namespace
