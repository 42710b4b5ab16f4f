#include "read/text_encoding.h"

#include <cuemgr/cuemgr.h>
#include <iconv.h>
#include <uchardet/uchardet.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <memory>
#include <utility>

#include "read/reader.h"

namespace tool {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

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

const char *library_name_folded(const std::string &f) {
    for (int32_t i = 0; i < cuemgr_codepage_count(); ++i) {
        if (folded(cuemgr_codepage(i)) == f) return cuemgr_codepage(i);
    }
    return nullptr;
}

}  // namespace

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
        if (i >= n) break;
        unsigned char b = p[i];
        size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || len > n - i) return false;
        uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1Fu) : len == 3 ? (b & 0x0Fu) : (b & 0x07u);
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3Fu);
        }
        static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

bool iconv_knows(const std::string &name) {
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
    return true;
}

bool convert_to_utf8(std::string_view bytes, const std::string &from, std::string &out) {
    iconv_t raw = iconv_open("UTF-8", from.c_str());
    if (raw == reinterpret_cast<iconv_t>(-1)) return false;
    std::unique_ptr<void, IconvCloser> cd(raw);
    out.assign(bytes.size() * 2 + 16, '\0');
    char *in = const_cast<char *>(bytes.data());  // iconv's signature; the input is not written
    size_t in_left = bytes.size();
    size_t used = 0;
    while (true) {
        char *dst = out.data() + used;
        size_t dst_left = out.size() - used;
        // A null input pointer flushes the shift state once the input is used up.
        size_t rc = in_left > 0 ? iconv(raw, &in, &in_left, &dst, &dst_left)
                                : iconv(raw, nullptr, nullptr, &dst, &dst_left);
        used = out.size() - dst_left;
        if (rc != static_cast<size_t>(-1)) {
            if (in_left == 0) break;
            continue;
        }
        if (errno != E2BIG) return false;  // EILSEQ or a cut sequence at the end (EINVAL)
        out.resize(out.size() * 2);
    }
    out.resize(used);
    return true;
}

std::string guess_encoding(std::string_view bytes) {
    std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*)(uchardet_t)> ud(uchardet_new(), uchardet_delete);
    if (!ud) return "";
    if (uchardet_handle_data(ud.get(), bytes.data(), bytes.size()) != 0) return "";
    uchardet_data_end(ud.get());
    const char *name = uchardet_get_charset(ud.get());
    return name != nullptr ? name : "";
}

std::string library_encoding_name(const std::string &name) {
    const std::string f = folded(name);
    if (const char *own = library_name_folded(f)) return own;
    for (const auto &[alias, own] : kAliases) {
        if (f == alias) return own;
    }
    // CP1251, WIN1251, CP437 ... name the Windows or IBM code page of that number.
    for (const char *prefix : {"cp", "win", "windows", "ibm"}) {
        const std::string p = prefix;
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

DecodedText decode_text(std::string_view bytes, std::shared_ptr<const void> owner, const std::string &forced) {
    DecodedText d;
    auto from = [&](std::string_view body, const std::string &iconv_name, const char *how) {
        auto converted = std::make_shared<std::string>();
        if (!convert_to_utf8(body, iconv_name, *converted)) {
            throw InputError("cannot decode the text as " + iconv_name +
                             "; name its encoding with --encoding NAME");
        }
        d.text = *converted;
        d.owner = std::move(converted);
        d.encoding = library_encoding_name(iconv_name);
        d.how = how;
    };
    if (bytes.substr(0, 3) == kUtf8Bom) {
        if (!valid_utf8(bytes.substr(3))) {
            throw InputError("cannot decode the text: it starts with a UTF-8 byte order mark but is "
                             "not valid UTF-8; name its encoding with --encoding NAME");
        }
        d.text = bytes.substr(3);
        d.owner = std::move(owner);
        d.encoding = "utf-8";
        d.how = "BOM";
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
        const std::string guess = guess_encoding(bytes);
        if (guess.empty() || folded(guess) == "ascii" || folded(guess) == "utf8") {
            throw InputError("cannot decode the text: it is not UTF-8 and its encoding cannot be "
                             "guessed; name it with --encoding NAME");
        }
        from(bytes, guess, "guessed");
    }
    return d;
}

DecodedText decode_text(std::string bytes, const std::string &forced) {
    auto owned = std::make_shared<const std::string>(std::move(bytes));
    const std::string_view view = *owned;
    return decode_text(view, std::move(owned), forced);
}

}  // namespace tool
