// Turning the bytes of a text file into UTF-8: a byte order mark decides, then valid UTF-8 is
// taken as it is, then the encoding named with --encoding, then uchardet's guess; iconv converts.
#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace tool {

struct DecodedText {
    std::string_view text;              // UTF-8, byte order mark removed, held by `owner`
    std::shared_ptr<const void> owner;  // keeps the text alive
    std::string encoding;  // the library's spelling of the encoding read ("utf-8", "utf-16BE", ...)
    std::string how;       // why that encoding: "BOM", "UTF-8", "--encoding" or "guessed"
};

bool valid_utf8(std::string_view bytes);

// Decodes `bytes`. `forced` is an iconv name given with --encoding ("" for none); it is used for
// text that has no byte order mark and is not valid UTF-8. Throws InputError "cannot decode ..."
// naming the --encoding option when the text cannot be converted or its encoding not guessed.
// UTF-8 text, most files, is not copied: the text is then a view into `bytes`, which `owner`
// keeps alive and the result shares.
DecodedText decode_text(std::string_view bytes, std::shared_ptr<const void> owner, const std::string &forced);
// The same over bytes it takes over.
DecodedText decode_text(std::string bytes, const std::string &forced);

// uchardet's guess for text that is not UTF-8, as an iconv name, or "" when it has none.
std::string guess_encoding(std::string_view bytes);

// Converts `bytes` from the iconv encoding `from` to UTF-8; false when iconv does not know the
// name or the bytes are not text in that encoding.
bool convert_to_utf8(std::string_view bytes, const std::string &from, std::string &out);

// Whether iconv can convert from `name` to UTF-8.
bool iconv_knows(const std::string &name);

// The library's own spelling of an encoding name (`cuemgr codepages`), letter case, dashes and
// underscores aside and common aliases mapped (GBK, CP1251, latin1, Shift-JIS ...), or the name
// as given when the library has none.
std::string library_encoding_name(const std::string &name);

}  // namespace tool
