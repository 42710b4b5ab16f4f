// Telling a TTML document from its first bytes, before it is decoded: the prolog and the root
// element's name are ASCII in every encoding XML allows, so the bytes are read one code unit at
// a time as UTF-32, UTF-16 or 8-bit text by their byte order mark or by where the zero bytes
// of the opening '<' stand.
#include <algorithm>
#include <cctype>

#include "read/ttml.h"

namespace tool {
namespace {

// The first few kilobytes as ASCII, one character per code unit (other units become '?').
std::string ascii_head(std::string_view bytes) {
    bytes = bytes.substr(0, 8192);
    size_t start = 0, step = 1, low = 0;  // `low`: where the unit's low byte stands in it
    auto starts = [&](std::string_view p) { return bytes.substr(0, p.size()) == p; };
    if (starts(std::string_view("\xFF\xFE\0\0", 4))) {
        start = 4, step = 4;
    } else if (starts(std::string_view("\0\0\xFE\xFF", 4))) {
        start = 4, step = 4, low = 3;
    } else if (starts("\xFF\xFE")) {
        start = 2, step = 2;
    } else if (starts("\xFE\xFF")) {
        start = 2, step = 2, low = 1;
    } else if (starts("\xEF\xBB\xBF")) {
        start = 3;
    } else if (starts(std::string_view("<\0\0\0", 4))) {
        step = 4;
    } else if (starts(std::string_view("\0\0\0<", 4))) {
        step = 4, low = 3;
    } else if (starts(std::string_view("<\0", 2))) {
        step = 2;
    } else if (starts(std::string_view("\0<", 2))) {
        step = 2, low = 1;
    }
    std::string out;
    out.reserve(bytes.size() / step);
    for (size_t i = start; i + step <= bytes.size(); i += step) {
        bool ascii = true;
        for (size_t k = 0; k < step; ++k) ascii = ascii && (k == low || bytes[i + k] == 0);
        const unsigned char c = static_cast<unsigned char>(bytes[i + low]);
        out.push_back(ascii && c < 0x80 ? static_cast<char>(c) : '?');
    }
    return out;
}

bool name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ':' || c == '?';
}

// Where the root element's name starts in the ASCII head, or npos: past white space, the XML
// declaration, processing instructions, comments and a document type declaration.
size_t root_name(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n') {
            ++i;
        } else if (s.substr(i, 2) == "<?") {
            i = s.find("?>", i + 2);
            if (i == std::string_view::npos) return i;
            i += 2;
        } else if (s.substr(i, 4) == "<!--") {
            i = s.find("-->", i + 4);
            if (i == std::string_view::npos) return i;
            i += 3;
        } else if (s.substr(i, 9) == "<!DOCTYPE") {
            int brackets = 0;
            for (i += 9; i < s.size() && (s[i] != '>' || brackets > 0); ++i) {
                if (s[i] == '[') ++brackets;
                if (s[i] == ']') --brackets;
            }
            if (i >= s.size()) return std::string_view::npos;
            ++i;
        } else if (s[i] == '<') {
            return i + 1;
        } else {
            return std::string_view::npos;
        }
    }
    return std::string_view::npos;
}

}  // namespace

bool looks_like_ttml(std::string_view bytes) {
    const std::string head = ascii_head(bytes);
    const size_t at = root_name(head);
    if (at == std::string::npos) return false;
    size_t end = at;
    while (end < head.size() && name_char(head[end])) ++end;
    if (end == head.size()) return false;  // the name runs past what was looked at
    const std::string_view name = std::string_view(head).substr(at, end - at);
    const size_t colon = name.rfind(':');
    return name.substr(colon == std::string_view::npos ? 0 : colon + 1) == "tt";
}

std::string xml_declared_encoding(std::string_view bytes) {
    const std::string head = ascii_head(bytes);
    if (head.substr(0, 5) != "<?xml") return "";
    const size_t close = head.find("?>");
    const std::string_view decl = std::string_view(head).substr(0, close);
    const size_t key = decl.find("encoding");
    if (key == std::string_view::npos) return "";
    size_t i = key + 8;
    while (i < decl.size() && (decl[i] == ' ' || decl[i] == '\t' || decl[i] == '\r' || decl[i] == '\n')) ++i;
    if (i >= decl.size() || decl[i] != '=') return "";
    ++i;
    while (i < decl.size() && (decl[i] == ' ' || decl[i] == '\t' || decl[i] == '\r' || decl[i] == '\n')) ++i;
    if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return "";
    const size_t q = decl.find(decl[i], i + 1);
    if (q == std::string_view::npos) return "";
    const std::string_view name = decl.substr(i + 1, q - i - 1);
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == ':';
    });
    return plain ? std::string(name) : "";
}

}  // namespace tool
