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
    // Text that no encoding reads: a failure that names the option.
    for (const std::string &bad : {std::string("\xEF\xBB\xBF\xC0\xAF"), std::string("\xFF\xFE\x00", 3)}) {
        try {
            tool::decode_text(bad, "");
            ADD_FAILURE() << "decoded " << bad;
        } catch (const tool::InputError &e) {
            EXPECT_NE(std::string(e.what()).find("--encoding NAME"), std::string::npos) << e.what();
        }
    }
    EXPECT_TRUE(tool::valid_utf8("plain ASCII, longer than one word of eight bytes"));
    EXPECT_FALSE(tool::valid_utf8("eight ok\xED\xA0\x80"));  // a surrogate after the fast path
    EXPECT_FALSE(tool::valid_utf8("\xF4\x90\x80\x80"));     // above U+10FFFF
}

}  // namespace
