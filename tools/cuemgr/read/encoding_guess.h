// Guessing the encoding of a text that has no byte order mark and is not UTF-8: the code pages
// a subtitle file may be in are each tried on the file's non-ASCII lines and ranked by how well
// the reading fits a language: the language detector's verdict, the letters of that language,
// the language the file name or the container names, and uchardet's answer.
#pragma once
#include <string>
#include <string_view>

namespace tool {

// What the language detector makes of a text: its language code, null for none, and whether it
// trusts the answer.
struct LanguageVerdict {
    const char *code = nullptr;
    bool reliable = false;
};

// The host's language detector and its reading of container language tags. The readers know
// no detector of their own: the host registers its functions once, the way it registers its
// detector with the library. Without them a guess rests on uchardet and the letters alone.
struct LanguageHooks {
    LanguageVerdict (*judge)(std::string_view utf8) = nullptr;
    std::string (*code_of_tag)(const std::string &tag) = nullptr;  // "heb" -> "he", "" for none
};
void set_language_hooks(const LanguageHooks &hooks);

// The language a container's tag names, "" for none or without hooks.
std::string language_of_tag(const std::string &tag);

// The language a file name names in a part between its dots: "movie.he.srt" and "film.tr.srt"
// give "he" and "tr", "harbor.zh-en.ass" "zh"; "" for none.
std::string language_of_file_name(const std::string &path);

struct EncodingGuess {
    std::string encoding;      // an iconv name ("UTF-8" for UTF-8 with a few broken sequences)
    bool last_resort = false;  // no reading fit any language: windows-1252
};

// The best reading of `bytes`, which hold no byte order mark and are not valid UTF-8.
// `language` is a language the file or its container names, "" for none.
EncodingGuess rank_encodings(std::string_view bytes, const std::string &language);

}  // namespace tool
