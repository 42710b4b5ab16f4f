// Turning the bytes of a text file into UTF-8: a byte order mark decides, then valid UTF-8 is
// taken as it is, then the encoding named with --encoding, then the best ranked guess. Nothing
// that is text is refused: a sequence that is not text in the encoding read becomes U+FFFD.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tool {

struct DecodedText {
    std::string_view text;              // UTF-8, byte order mark removed, held by `owner`
    std::shared_ptr<const void> owner;  // keeps the text alive
    std::string encoding;  // the library's spelling of the encoding read ("utf-8", "utf-16BE", ...)
    std::string how;       // why that encoding: "BOM", "UTF-8", "--encoding" or "guessed"
    size_t replaced = 0;   // sequences that were not text in it, each now one U+FFFD
    bool last_resort = false;  // guessed windows-1252 for want of any better reading
};

bool valid_utf8(std::string_view bytes);

// Whether the bytes start with the byte order mark of UTF-8, UTF-16 or UTF-32.
bool has_byte_order_mark(std::string_view bytes);

// Appends `bytes` read as UTF-8 to `out`, every ill-formed sequence replaced by one U+FFFD the
// way the WHATWG Encoding Standard does it (the longest start of a well-formed sequence is one
// replacement, the byte that breaks it is read afresh). Returns the number of replacements.
size_t repair_utf8(std::string_view bytes, std::string &out);

// UTF-16 and UTF-32 in either byte order, without a byte order mark, to UTF-8: an unpaired
// surrogate, a code point beyond U+10FFFF and a cut unit at the end each become U+FFFD.
// Return the number of replacements.
size_t decode_utf16(std::string_view bytes, bool big_endian, std::string &out);
size_t decode_utf32(std::string_view bytes, bool big_endian, std::string &out);

// Converts `bytes` from the encoding `from` to UTF-8 in `out`: the Unicode forms by the
// decoders above, every other name by iconv, each byte iconv cannot convert becoming one
// U+FFFD and the next byte read afresh. `replaced` gets the number of replacements. False only
// when the name is not one iconv knows.
bool convert_to_utf8(std::string_view bytes, const std::string &from, std::string &out, size_t &replaced);

// Decodes `bytes`. `forced` is an iconv name given with --encoding ("" for none); it is used for
// text that has no byte order mark and is not valid UTF-8. `file_name` may name the language
// (movie.he.srt), which helps the guess. Throws InputError only for a --encoding name iconv does
// not know. UTF-8 text, most files, is not copied: the text is then a view into `bytes`, which
// `owner` keeps alive and the result shares.
DecodedText decode_text(std::string_view bytes, std::shared_ptr<const void> owner, const std::string &forced,
                        const std::string &file_name = "");
// The same over bytes it takes over.
DecodedText decode_text(std::string bytes, const std::string &forced, const std::string &file_name = "");

// uchardet's guess for text that is not UTF-8, as an iconv name, or "" when it has none.
std::string guess_encoding(std::string_view bytes);

// Whether iconv can convert from `name` to UTF-8.
bool iconv_knows(const std::string &name);

// The library's own spelling of an encoding name (`cuemgr codepages`), letter case, dashes and
// underscores aside and common aliases mapped (GBK, CP1251, latin1, Shift-JIS ...), or the name
// as given when the library has none.
std::string library_encoding_name(const std::string &name);

// `text` as valid UTF-8: each ill-formed sequence one U+FFFD (repair_utf8), for names and tags
// that come from outside.
std::string valid_utf8_copy(std::string_view text);

}  // namespace tool
