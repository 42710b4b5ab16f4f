/*
 * Turns subtitle bytes of known or unknown encoding into UTF-8 and names the encoding they came
 * from. decode_text handles a whole file: a byte order mark decides first, then a UTF-8 check,
 * then the caller's encoding, then a ranked guess. Text that is already UTF-8 stays a view into
 * the caller's bytes; other text goes through convert_to_utf8, which picks repair_utf8, a UTF-16
 * or UTF-32 decoder, or iconv. Malformed input becomes U+FFFD and is counted rather than refused,
 * while an encoding iconv cannot open is reported as a failure.
 */
#include "read/text_encoding.h"

#include <cuemgr/cuemgr.h>
#include <iconv.h>
#include <uchardet/uchardet.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "read/encoding_guess.h"
#include "read/reader.h"
#include "read/text_markup.h"

namespace tool {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";
// The explicit length keeps the NULs: measured as a C string this mark would shrink to FF FE, the
// UTF-16LE one, and the next would be empty.
constexpr std::string_view kUtf32LeBom{"\xFF\xFE\0\0", 4};
constexpr std::string_view kUtf32BeBom{"\0\0\xFE\xFF", 4};
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

struct IconvCloser {
    void operator()(void *cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

// Lower case without '-', '_', ' ' and '.': "Shift_JIS", "shift-jis" and "SHIFTJIS" meet.
std::string folded(const std::string &name) {
    std::string out;
    for (unsigned char c : name) {
        if (c == '-' || c == '_' || c == ' ' || c == '.') continue;
        out += static_cast<char>(std::tolower(c));
    }
    return out;
}

// Names iconv and uchardet use whose folded form differs from the library's, with the library's
// name: the Windows code pages behind them.
constexpr std::array<std::pair<const char *, const char *>, 22> kAliases = {{
    {"gbk", "gb2312"},           {"cp936", "gb2312"},       {"windows936", "gb2312"},
    {"latin1", "iso-8859-1"},    {"l1", "iso-8859-1"},      {"latin2", "iso-8859-2"},
    {"latin9", "iso-8859-15"},   {"sjis", "shift_jis"},     {"cp932", "shift_jis"},
    {"mskanji", "shift_jis"},    {"windows31j", "shift_jis"}, {"cp949", "ks_c_5601-1987"},
    {"uhc", "ks_c_5601-1987"},   {"cp950", "big5"},         {"ibm866", "cp866"},
    {"ascii", "us-ascii"},       {"ansix341968", "us-ascii"}, {"utf16le", "utf-16"},
    {"ucs2le", "utf-16"},        {"utf32le", "utf-32"},     {"maccyrillic", "x-mac-cyrillic"},
    {"utf8", "utf-8"},
}};

// Expects a name that is already folded and folds each library name to compare, so "windows1251"
// meets "windows-1251". Returns the library's own spelling, or null when it has none.
const char *library_name_folded(const std::string &f) {
    for (int32_t i = 0; i < cuemgr_codepage_count(); ++i) {
        if (folded(cuemgr_codepage(i)) == f) return cuemgr_codepage(i);
    }
    return nullptr;
}

}  // namespace

// Accepts exactly well-formed UTF-8, refusing overlong forms, surrogates, values above U+10FFFF
// and sequences cut by the end. Empty input is valid.
bool valid_utf8(std::string_view bytes) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        // Plain ASCII eight bytes at a time: most subtitle text is.
        while (i + 8 <= n) {
            uint64_t word = 0;
            for (size_t k = 0; k < 8; ++k) word |= static_cast<uint64_t>(p[i + k]) << (8 * k);
            if ((word & 0x8080808080808080ull) != 0) break;
            i += 8;
        }
        // The eight-byte loop may have consumed everything, and p[i] below would then read past
        // the end.
        if (i >= n) break;
        unsigned char b = p[i];
        // The lead byte's top bits give the length: 0xC3 >> 5 is 6, so two bytes. A stray
        // continuation byte such as 0x80 matches no case and gives 0.
        size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || len > n - i) return false;
        uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1Fu) : len == 3 ? (b & 0x0Fu) : (b & 0x07u);
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3Fu);
        }
        // The smallest code point each length may carry, indexed by length. C0 AF decodes to 0x2F,
        // below 0x80, so it is refused as overlong.
        static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

bool has_byte_order_mark(std::string_view bytes) {
    // UTF-32LE needs no test of its own, since its mark begins with UTF-16LE's FF FE. On input
    // shorter than a mark, substr yields what there is and the comparison fails.
    return bytes.substr(0, 3) == kUtf8Bom || bytes.substr(0, 2) == kUtf16LeBom || bytes.substr(0, 2) == kUtf16BeBom ||
           bytes.substr(0, 4) == kUtf32BeBom;
}

// Asks iconv alone, whereas convert_to_utf8 matches its Unicode names in folded form before it
// turns to iconv.
bool iconv_knows(const std::string &name) {
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
    return true;
}

// Appends to out without clearing it and returns how many replacements were written. ASCII runs
// are copied in one piece; other bytes go through utf8_sequence one sequence at a time.
size_t repair_utf8(std::string_view bytes, std::string &out) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const size_t n = bytes.size();
    size_t replaced = 0;
    size_t i = 0;
    out.reserve(out.size() + n + n / 8);
    while (i < n) {
        const size_t run_start = i;
        while (i < n && p[i] < 0x80) ++i;
        out.append(bytes.data() + run_start, i - run_start);
        if (i >= n) break;
        size_t good = 0;
        const size_t len = utf8_sequence(p, i, n, good);
        if (len != 0) {
            out.append(bytes.data() + i, len);
            i += len;
        } else {
            out.append(kReplacement);
            ++replaced;
            // Stepping by at least one byte keeps the loop moving. With good at 2, two bytes share
            // a single U+FFFD.
            i += good == 0 ? 1 : good;  // the byte that broke the sequence is read again
        }
    }
    return replaced;
}

namespace {

uint32_t unit16(const unsigned char *p, bool big_endian) {
    return big_endian ? (uint32_t{p[0]} << 8) | p[1] : (uint32_t{p[1]} << 8) | p[0];
}

}  // namespace

size_t decode_utf16(std::string_view bytes, bool big_endian, std::string &out) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const size_t units = bytes.size() / 2;
    size_t replaced = 0;
    // Half as much again covers the worst whole unit: two bytes below the surrogates become at
    // most three in UTF-8, and a four-byte pair stays four.
    out.reserve(out.size() + bytes.size() + bytes.size() / 2);
    for (size_t u = 0; u < units; ++u) {
        const uint32_t w = unit16(p + 2 * u, big_endian);
        if (w < 0xD800 || w > 0xDFFF) {
            append_code_point(out, w);
        } else if (w <= 0xDBFF && u + 1 < units && unit16(p + 2 * (u + 1), big_endian) >= 0xDC00 &&
                   unit16(p + 2 * (u + 1), big_endian) <= 0xDFFF) {
            const uint32_t low = unit16(p + 2 * (u + 1), big_endian);
            // For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            append_code_point(out, 0x10000 + ((w - 0xD800) << 10) + (low - 0xDC00));
            ++u;
        } else {
            out.append(kReplacement);  // an unpaired surrogate; the unit after it is read afresh
            ++replaced;
        }
    }
    // A leftover odd byte cannot form a unit, so it counts as one replacement.
    if (bytes.size() % 2 != 0) {
        out.append(kReplacement);
        ++replaced;
    }
    return replaced;
}

size_t decode_utf32(std::string_view bytes, bool big_endian, std::string &out) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const size_t units = bytes.size() / 4;
    size_t replaced = 0;
    out.reserve(out.size() + bytes.size() / 2);
    for (size_t u = 0; u < units; ++u) {
        const unsigned char *q = p + 4 * u;
        const uint32_t cp = big_endian ? (uint32_t{q[0]} << 24) | (uint32_t{q[1]} << 16) | (uint32_t{q[2]} << 8) | q[3]
                                       : (uint32_t{q[3]} << 24) | (uint32_t{q[2]} << 16) | (uint32_t{q[1]} << 8) | q[0];
        // Surrogates are errors even in pairs here, as UTF-32 holds each code point whole.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.append(kReplacement);
            ++replaced;
        } else {
            append_code_point(out, cp);
        }
    }
    if (bytes.size() % 4 != 0) {
        out.append(kReplacement);
        ++replaced;
    }
    return replaced;
}

// Replaces whatever out and replaced held before. Returns false only when iconv cannot open the
// encoding, leaving out empty; bad bytes still give true, with their number in replaced.
bool convert_to_utf8(std::string_view bytes, const std::string &from, std::string &out, size_t &replaced) {
    out.clear();
    replaced = 0;
    const std::string f = folded(from);
    if (f == "utf8") {
        replaced = repair_utf8(bytes, out);
        return true;
    }
    // The Unicode forms by the tool's own decoders; "utf-16" and "utf-32" without an order are
    // little-endian, as the library's names of them are.
    struct Form {
        const char *name;
        bool big_endian, wide;
    };
    static constexpr Form kForms[] = {{"utf16le", false, false}, {"utf16be", true, false},
                                      {"utf16", false, false},   {"ucs2le", false, false},
                                      {"utf32le", false, true},  {"utf32be", true, true},
                                      {"utf32", false, true}};
    for (const Form &form : kForms) {
        if (f == form.name) {
            replaced = form.wide ? decode_utf32(bytes, form.big_endian, out) : decode_utf16(bytes, form.big_endian, out);
            return true;
        }
    }
    iconv_t raw = iconv_open("UTF-8", from.c_str());
    if (raw == reinterpret_cast<iconv_t>(-1)) return false;
    std::unique_ptr<void, IconvCloser> cd(raw);
    // The extra 16 keeps the buffer from being tiny for short input. Its size is a first estimate,
    // doubled below when iconv runs out of room.
    out.assign(bytes.size() * 2 + 16, '\0');
    char *in = const_cast<char *>(bytes.data());  // iconv's signature; the input is not written
    size_t in_left = bytes.size();
    size_t used = 0;
    while (in_left > 0) {
        char *dst = out.data() + used;
        size_t dst_left = out.size() - used;
        const size_t rc = iconv(raw, &in, &in_left, &dst, &dst_left);
        // Updated before the result is looked at, because iconv may convert part of the input and
        // then stop with an error.
        used = out.size() - dst_left;
        if (rc != static_cast<size_t>(-1)) continue;
        // Fewer than 8 free bytes also means growing, so the three-byte U+FFFD fits below. iconv
        // then stops at the same bad byte again, this time with room. dst is recomputed each turn
        // because resize may move the buffer.
        if (errno == E2BIG || out.size() - used < 8) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ, or a sequence cut by the end of the input (EINVAL): one replacement for the
        // byte iconv stopped at, and the next byte read afresh.
        std::memcpy(out.data() + used, kReplacement.data(), kReplacement.size());
        used += kReplacement.size();
        ++replaced;
        ++in;
        --in_left;
    }
    // A null input flushes what the converter still holds: windows-1255 and -1258 keep the
    // last letter back in case a combining mark follows it.
    for (;;) {
        char *dst = out.data() + used;
        size_t dst_left = out.size() - used;
        const size_t rc = iconv(raw, nullptr, nullptr, &dst, &dst_left);
        used = out.size() - dst_left;
        if (rc != static_cast<size_t>(-1) || errno != E2BIG) break;
        out.resize(out.size() * 2);
    }
    // Cuts off the unused zero-filled tail.
    out.resize(used);
    return true;
}

std::string valid_utf8_copy(std::string_view text) {
    if (valid_utf8(text)) return std::string(text);
    std::string out;
    repair_utf8(text, out);
    return out;
}

// Gives "" when the detector cannot be created, fails on the data or names no charset. The name is
// copied into the returned string before the detector is freed.
std::string guess_encoding(std::string_view bytes) {
    std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*)(uchardet_t)> ud(uchardet_new(), uchardet_delete);
    if (!ud) return "";
    if (uchardet_handle_data(ud.get(), bytes.data(), bytes.size()) != 0) return "";
    uchardet_data_end(ud.get());
    const char *name = uchardet_get_charset(ud.get());
    return name != nullptr ? name : "";
}

// Tries the library's names, then the aliases, then the code page number, and returns the name
// unchanged when none fits.
std::string library_encoding_name(const std::string &name) {
    const std::string f = folded(name);
    if (const char *own = library_name_folded(f)) return own;
    for (const auto &[alias, own] : kAliases) {
        if (f == alias) return own;
    }
    // CP1251, WIN1251, CP437 ... name the Windows or IBM code page of that number.
    for (const char *prefix : {"cp", "win", "windows", "ibm"}) {
        const std::string p = prefix;
        // Requires at least one digit and nothing else after the prefix. "windows1251" fails for
        // "win", as "dows1251" is left, and is taken by "windows".
        if (f.size() > p.size() && f.compare(0, p.size(), p) == 0 &&
            f.find_first_not_of("0123456789", p.size()) == std::string::npos) {
            const std::string number = f.substr(p.size());
            for (const std::string &candidate : {"windows" + number, "ibm" + number, "cp" + number}) {
                if (const char *own = library_name_folded(candidate)) return own;
            }
        }
    }
    return name;
}

// A mark or valid UTF-8 wins over forced. The result's owner is the caller's when text views the
// input, else the new converted string; throws InputError when iconv does not know the encoding.
DecodedText decode_text(std::string_view bytes, std::shared_ptr<const void> owner, const std::string &forced,
                        const std::string &file_name) {
    DecodedText d;
    auto from = [&](std::string_view body, const std::string &iconv_name, const char *how) {
        auto converted = std::make_shared<std::string>();
        if (!convert_to_utf8(body, iconv_name, *converted, d.replaced)) {
            throw InputError("cannot decode the text: iconv does not know the encoding '" + iconv_name + "'");
        }
        // The view stays good after the move below, which hands over the pointer and leaves the
        // string in place.
        d.text = *converted;
        d.owner = std::move(converted);
        d.encoding = library_encoding_name(iconv_name);
        d.how = how;
    };
    // UTF-32LE's mark starts like UTF-16LE's: it is looked for first.
    if (bytes.substr(0, 4) == kUtf32LeBom) {
        from(bytes.substr(4), "UTF-32LE", "BOM");
    } else if (bytes.substr(0, 4) == kUtf32BeBom) {
        from(bytes.substr(4), "UTF-32BE", "BOM");
    } else if (bytes.substr(0, 3) == kUtf8Bom) {
        if (valid_utf8(bytes.substr(3))) {
            d.text = bytes.substr(3);
            d.owner = std::move(owner);
            d.encoding = "utf-8";
            d.how = "BOM";
        } else {
            // The mark settles the encoding, so a damaged body is repaired as UTF-8 and neither
            // forced nor a guess is tried.
            from(bytes.substr(3), "UTF-8", "BOM");
        }
    } else if (bytes.substr(0, 2) == kUtf16LeBom) {
        from(bytes.substr(2), "UTF-16LE", "BOM");
    } else if (bytes.substr(0, 2) == kUtf16BeBom) {
        from(bytes.substr(2), "UTF-16BE", "BOM");
    } else if (valid_utf8(bytes)) {
        d.text = bytes;
        d.owner = std::move(owner);
        d.encoding = "utf-8";
        d.how = "UTF-8";
    } else if (!forced.empty()) {
        from(bytes, forced, "--encoding");
    } else {
        const EncodingGuess guess = rank_encodings(bytes, language_of_file_name(file_name));
        from(bytes, guess.encoding, "guessed");
        d.last_resort = guess.last_resort;
    }
    return d;
}

DecodedText decode_text(std::string bytes, const std::string &forced, const std::string &file_name) {
    auto owned = std::make_shared<const std::string>(std::move(bytes));
    // Taken after the bytes reach their final place, since moving a short string can relocate
    // them, and before owned is moved from in the call.
    const std::string_view view = *owned;
    return decode_text(view, std::move(owned), forced, file_name);
}

}  // namespace tool
