#include "read/ttml_xml.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "read/text_markup.h"

namespace tool {
namespace {

constexpr const char *kBroken = "not well-formed XML";

bool xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Where the first byte XML does not allow is (a control character but tab, line feed and
// carriage return, or a byte of no well-formed UTF-8 sequence), text.size() when there is none.
// Eight bytes at a time while they are printable ASCII, as nearly all of a document is.
size_t first_invalid_byte(std::string_view text) {
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const unsigned char *const begin = p, *const end = p + text.size();
    constexpr uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
    // Whether a word has a byte with its high bit set or one below 0x20 (or, rarely, a byte
    // above one that is: then the bytes are looked at one by one).
    const auto unusual = [](const unsigned char *at) {
        uint64_t w;
        std::memcpy(&w, at, 8);
        return (w | ((w - kOnes * 0x20) & ~w)) & kHigh;
    };
    while (p < end) {
        if (end - p >= 32 && (unusual(p) | unusual(p + 8) | unusual(p + 16) | unusual(p + 24)) == 0) {
            p += 32;
            continue;
        }
        if (end - p >= 8 && unusual(p) == 0) {
            p += 8;
            continue;
        }
        const unsigned char c = *p;
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
            ++p;
            continue;
        }
        size_t good = 0;
        const size_t n = utf8_sequence(begin, static_cast<size_t>(p - begin), text.size(), good);
        if (n == 0) break;
        p += n;
    }
    return static_cast<size_t>(p - begin);
}

// The character a numeric reference's digits (after "&#") name, 0 when they name none XML allows.
uint32_t character_number(std::string_view digits) {
    const bool hex = !digits.empty() && digits[0] == 'x';
    if (hex) digits.remove_prefix(1);
    if (digits.empty()) return 0;
    uint32_t cp = 0;
    for (char c : digits) {
        uint32_t d;
        if (c >= '0' && c <= '9') {
            d = static_cast<uint32_t>(c - '0');
        } else if (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            d = static_cast<uint32_t>((c | 0x20) - 'a' + 10);
        } else {
            return 0;
        }
        cp = cp * (hex ? 16 : 10) + d;
        if (cp > 0x10FFFF) return 0;
    }
    const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                         (cp >= 0xE000 && cp <= 0xFFFD) || cp >= 0x10000;
    return allowed ? cp : 0;
}

char predefined(std::string_view name) {
    if (name == "lt") return '<';
    if (name == "gt") return '>';
    if (name == "amp") return '&';
    if (name == "apos") return '\'';
    if (name == "quot") return '"';
    return 0;
}

}  // namespace

std::string xml_position(std::string_view text, size_t offset, const char *what) {
    if (offset > text.size()) offset = text.size();
    size_t line = 1, column = 1;
    for (size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0u) != 0x80u) {
            ++column;
        }
    }
    return std::string(what) + " (line " + std::to_string(line) + ", column " + std::to_string(column) + "): ";
}

size_t TtmlXml::offset_of(pugi::xml_node element) const {
    const ptrdiff_t name = element.offset_debug();
    return name > 0 ? static_cast<size_t>(name) - 1 : 0;
}

std::string TtmlXml::load(std::string &buffer, std::string_view original) {
    original_ = original;
    buffer_ = buffer.data();
    const size_t invalid = first_invalid_byte(original);
    if (invalid < original.size()) return xml_position(original, invalid, kBroken) + "not well-formed (invalid token)";
    size_t first = 0;
    while (first < original.size() && xml_space(original[first])) ++first;
    if (first == original.size()) return xml_position(original, first, kBroken) + "no element found";
    if (original[first] != '<') return xml_position(original, first, kBroken) + "syntax error";

    // No declaration, processing instruction or comment nodes: the reader needs none. Text of
    // white space alone is kept, as it separates spans; line ends read as LF and attribute
    // values' white space as spaces, as XML has them.
    constexpr unsigned kOptions = pugi::parse_cdata | pugi::parse_eol | pugi::parse_wconv_attribute |
                                  pugi::parse_ws_pcdata | pugi::parse_doctype;
    const pugi::xml_parse_result r = doc_.load_buffer_inplace(buffer.data(), buffer.size(), kOptions, pugi::encoding_utf8);
    const size_t at = r.offset > 0 ? static_cast<size_t>(r.offset) : 0;
    switch (r.status) {
    case pugi::status_ok:
        break;
    case pugi::status_out_of_memory:
        return "TTML not read: out of memory";
    case pugi::status_no_document_element:
        return xml_position(original, original.size(), kBroken) + "no element found";
    case pugi::status_end_element_mismatch:
        // pugixml reports an element the document never closes as a mismatch at its end.
        if (at >= 2 && at < original.size() && original.substr(at - 2, 2) == "</") {
            return xml_position(original, at, kBroken) + "mismatched tag";
        }
        return xml_position(original, original.size(), kBroken) + "no element found";
    default: {
        std::string what = r.description();
        if (!what.empty()) what[0] = static_cast<char>(what[0] | 0x20);
        return xml_position(original, at, kBroken) + what;
    }
    }
    for (pugi::xml_node n = doc_.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_doctype) {
            read_doctype(n.value());
        } else if (n.type() == pugi::node_element) {
            if (root_) return xml_position(original, offset_of(n), kBroken) + "junk after document element";
            root_ = n;
        } else if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
            // Text outside the root: pugixml keeps it when it is in a CDATA section.
            return xml_position(original, static_cast<size_t>(n.value() - buffer_), kBroken) + "syntax error";
        }
    }
    if (!root_) return xml_position(original, original.size(), kBroken) + "no element found";
    // Text after the root element's end (pugixml skips it).
    size_t last = original.size();
    while (last > 0 && xml_space(original[last - 1])) --last;
    if (last > 0 && original[last - 1] != '>') {
        size_t junk = original.rfind('>', last - 1);
        junk = junk == std::string_view::npos ? 0 : junk + 1;
        while (junk < last && xml_space(original[junk])) ++junk;
        return xml_position(original, junk, kBroken) + "junk after document element";
    }
    return {};
}

void TtmlXml::read_doctype(std::string_view doctype) {
    const size_t subset = doctype.find('[');
    const std::string_view head = doctype.substr(0, subset);
    external_dtd_ = head.find("SYSTEM") != std::string_view::npos || head.find("PUBLIC") != std::string_view::npos;
    if (subset == std::string_view::npos) return;
    constexpr std::string_view kEntity = "<!ENTITY";
    for (size_t at = doctype.find(kEntity, subset); at != std::string_view::npos; at = doctype.find(kEntity, at + 1)) {
        size_t i = at + kEntity.size();
        while (i < doctype.size() && xml_space(doctype[i])) ++i;
        if (i == doctype.size() || doctype[i] == '%') continue;  // a parameter entity
        const size_t name = i;
        while (i < doctype.size() && !xml_space(doctype[i])) ++i;
        own_entities_.push_back(doctype.substr(name, i - name));
    }
}

std::string TtmlXml::decode(char *s, size_t &size) const {
    char *const end = s + size;
    char *amp = static_cast<char *>(std::memchr(s, '&', size));
    if (amp == nullptr) return {};
    // Escapes are not decoded by the parse, so each '&' of the string is one of the document
    // as written, in the same order: the n-th '&' here is the n-th from the string's start there.
    size_t raw = static_cast<size_t>(s - buffer_);
    char *out = amp;
    const char *in = amp;
    while (in < end) {
        if (*in != '&') {
            *out++ = *in++;
            continue;
        }
        // Where this reference is written, for messages; the next one is after it.
        const size_t here = std::min(original_.find('&', raw), original_.size());
        raw = here + 1;
        const auto error = [&](const char *what, const std::string &message) {
            return xml_position(original_, here, what) + message;
        };
        const char *semi = static_cast<const char *>(std::memchr(in, ';', static_cast<size_t>(end - in)));
        if (semi == nullptr) return error(kBroken, "not well-formed (invalid token)");
        const std::string_view name(in + 1, static_cast<size_t>(semi - in - 1));
        in = semi + 1;
        if (!name.empty() && name[0] == '#') {
            const uint32_t cp = character_number(name.substr(1));
            if (cp == 0) return error(kBroken, "reference to invalid character number");
            std::string utf8;  // at most four bytes, never longer than the reference
            append_utf8(utf8, cp);
            std::memcpy(out, utf8.data(), utf8.size());
            out += utf8.size();
        } else if (const char c = predefined(name); c != 0) {
            *out++ = c;
        } else {
            for (std::string_view own : own_entities_) {
                if (own == name) {
                    return error("TTML not read", "the document's own entities (&" + std::string(name) + ";) are not expanded");
                }
            }
            if (!external_dtd_) return error(kBroken, "undefined entity");
            // Declared, perhaps, in the external DTD, which is never read: left out.
        }
    }
    size = static_cast<size_t>(out - s);
    if (out < end) *out = '\0';
    return {};
}

}  // namespace tool
