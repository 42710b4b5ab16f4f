// The names the tool maps: encoding names to the library's spelling, container language tags to
// the library's codes, and the decoding rules that pick an encoding.
#include <gtest/gtest.h>

#include <string>

#include "host/language_tags.h"
#include "read/reader.h"
#include "read/text_encoding.h"

namespace {

TEST(ToolNames, EncodingNamesTakeTheLibrarysSpellingWhereItHasOne) {
    const struct {
        const char *given, *stored;
    } cases[] = {
        {"GBK", "gb2312"},          {"cp936", "gb2312"},          {"GB2312", "gb2312"},
        {"CP1251", "windows-1251"}, {"WINDOWS-1251", "windows-1251"}, {"win1251", "windows-1251"},
        {"cp1252", "Windows-1252"}, {"latin1", "iso-8859-1"},     {"ISO_8859-1", "iso-8859-1"},
        {"ISO8859-5", "iso-8859-5"}, {"Shift-JIS", "shift_jis"},  {"SJIS", "shift_jis"},
        {"cp932", "shift_jis"},     {"UTF8", "utf-8"},            {"UTF-16LE", "utf-16"},
        {"UTF-16BE", "utf-16BE"},   {"IBM866", "cp866"},          {"cp437", "IBM437"},
        {"KOI8-R", "koi8-r"},       {"ascii", "us-ascii"},        {"EUC-KR", "euc-kr"},
        // Names the library has no spelling for stay as given.
        {"MS-CYRL", "MS-CYRL"},     {"TIS-620", "TIS-620"},       {"cp99999", "cp99999"},
    };
    for (const auto &c : cases) EXPECT_EQ(tool::library_encoding_name(c.given), c.stored) << c.given;
}

TEST(ToolNames, ContainerTagsBecomeTheLibrarysLanguageCodes) {
    const struct {
        const char *tag, *code;
    } cases[] = {
        {"eng", "en"}, {"fre", "fr"}, {"fra", "fr"}, {"ger", "de"}, {"deu", "de"}, {"chi", "zh"},
        {"zho", "zh"}, {"CZE", "cs"}, {"ces", "cs"}, {"msa", "ms"}, {"en", "en"}, {"en-US", "en"},
        {"zh-Hans", "zh"}, {"pt_BR", "pt"},
        // No language: nothing to vote for.
        {"", ""}, {"und", ""}, {"mul", ""}, {"zxx", ""}, {"mis", ""},
        // Not in the table: kept, the library shows unknown codes as they are.
        {"tlh", "tlh"}, {"EUS", "eus"},
    };
    for (const auto &c : cases) EXPECT_EQ(tool::language_from_tag(c.tag), c.code) << c.tag;
}

TEST(ToolNames, ByteOrderMarkThenUtf8ThenTheNamedEncodingThenTheGuess) {
    const std::string cyrillic = "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0! \xCA\xE0\xEA \xE4\xE5\xEB\xE0? "
                                 "\xDD\xF2\xEE \xF0\xF3\xF1\xF1\xEA\xE8\xE9 \xF2\xE5\xEA\xF1\xF2.\n";  // windows-1251
    const struct {
        std::string bytes, forced, text, encoding, how;
    } cases[] = {
        {"\xEF\xBB\xBFhi", "", "hi", "utf-8", "BOM"},
        {std::string("\xFF\xFEh\0i\0", 6), "", "hi", "utf-16", "BOM"},
        {std::string("\xFE\xFF\0h\0i", 6), "latin1", "hi", "utf-16BE", "BOM"},
        {"caf\xC3\xA9", "latin1", "caf\xC3\xA9", "utf-8", "UTF-8"},
        {"caf\xE9", "latin1", "caf\xC3\xA9", "iso-8859-1", "--encoding"},
        {cyrillic, "", "Привет, мир! Как дела? Это русский текст.\n", "windows-1251", "guessed"},
    };
    for (const auto &c : cases) {
        tool::DecodedText d = tool::decode_text(c.bytes, c.forced);
        EXPECT_EQ(d.text, c.text) << c.bytes;
        EXPECT_EQ(d.encoding, c.encoding) << c.bytes;
        EXPECT_EQ(d.how, c.how) << c.bytes;
    }
    // UTF-32 by its marks, looked for before UTF-16's, which starts the same.
    const std::string u32le("\xFF\xFE\0\0h\0\0\0\xAC\x20\0\0", 12), u32be("\0\0\xFE\xFF\0\0\0h\0\x01\xF6\x00", 12);
    EXPECT_EQ(tool::decode_text(u32le, "").text, "h\xE2\x82\xAC");
    EXPECT_EQ(tool::decode_text(u32le, "").encoding, "utf-32");
    EXPECT_EQ(tool::decode_text(u32be, "").text, "h\xF0\x9F\x98\x80");
    EXPECT_EQ(tool::decode_text(u32be, "").encoding, "utf-32BE");
    EXPECT_EQ(tool::decode_text(u32le.substr(4), "UTF-32LE").text, "h\xE2\x82\xAC");
}

// Nothing that is text is refused: each sequence that is not text in the encoding read becomes
// one U+FFFD, counted, by the WHATWG rule for UTF-8 (the longest start of a well-formed
// sequence is one replacement, the byte that breaks it is read again), per unit for UTF-16
// and UTF-32, per byte iconv cannot convert for the rest.
TEST(ToolNames, BadSequencesBecomeReplacementCharacters) {
    const std::string r = "\xEF\xBF\xBD";
    const struct {
        std::string bytes, forced, text;
        size_t replaced;
    } cases[] = {
        {"\xEF\xBB\xBFok\xC0\xAF", "", "ok" + r + r, 2},
        {"\xEF\xBB\xBF\xF0\x90\x80!", "", r + "!", 1},             // a cut four-byte sequence
        {"\xEF\xBB\xBF\xE0\x80\x80", "", r + r + r, 3},            // overlong
        {"\xEF\xBB\xBF\xED\xA0\x80z", "", r + r + r + "z", 3},     // a surrogate
        {"\xEF\xBB\xBF\xF4\x90\x80\x80", "", r + r + r + r, 4},   // beyond U+10FFFF
        {"\xEF\xBB\xBF\xE2\x82", "", r, 1},                       // cut by the end
        {"Zo\xC5\xBC\xC5\x82\xFF", "utf-8", "Zo\xC5\xBC\xC5\x82" + r, 1},
        {std::string("\xFF\xFEh\0i\0!", 7), "", "hi" + r, 1},          // an odd trailing byte
        {std::string("\xFF\xFEh\0\x00\xD8i\0", 8), "", "h" + r + "i", 1},   // a lone high surrogate
        {std::string("\xFE\xFF\xDC\x00\0i", 6), "", r + "i", 1},             // a lone low one
        {std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), "", "\xF0\x9F\x98\x80", 0},  // a pair
        {std::string("\xFF\xFE\0\0h\0\0\0\0\0\x11\0i", 13), "", "h" + r + r, 2},  // > U+10FFFF, cut
        {"caf\xE9 \x81 x", "WINDOWS-1252", "caf\xC3\xA9 " + r + " x", 1},
        {"a\x82", "SHIFT_JIS", "a" + r, 1},
    };
    for (const auto &c : cases) {
        const tool::DecodedText d = tool::decode_text(c.bytes, c.forced);
        EXPECT_EQ(d.text, c.text) << c.bytes;
        EXPECT_EQ(d.replaced, c.replaced) << c.bytes;
        EXPECT_TRUE(tool::valid_utf8(d.text)) << c.bytes;
    }
    // UTF-8 with one stray byte, no encoding named: still UTF-8.
    const tool::DecodedText stray = tool::decode_text("Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 ja\xC5\xBA\xC5\x84 \xFF", "");
    EXPECT_EQ(stray.encoding, "utf-8");
    EXPECT_EQ(stray.how, "guessed");
    EXPECT_EQ(stray.replaced, 1u);
    EXPECT_THROW(tool::decode_text("caf\xE9", "klingon-8"), tool::InputError);
    EXPECT_TRUE(tool::valid_utf8("plain ASCII, longer than one word of eight bytes"));
    EXPECT_FALSE(tool::valid_utf8("eight ok\xED\xA0\x80"));  // a surrogate after the fast path
    EXPECT_FALSE(tool::valid_utf8("\xF4\x90\x80\x80"));     // above U+10FFFF
    EXPECT_EQ(tool::valid_utf8_copy("tag\xFF"), "tag\xEF\xBF\xBD");
}

}  // namespace
