// The TTML reader on arbitrary bytes: whatever they are, a document is either refused with a
// reason and no cues, or read to cues that start no later than they end, within 0..INT32_MAX,
// with lines of well-formed UTF-8 that are neither blank nor hold a NUL (no lines at all for a
// document of pictures). CR LF line ends read as LF, as XML has them (in UTF-8 text). The bytes also go through
// the tool's path for an MP4 TTML track: decoded as an XML document is (byte order marks,
// unmarked UTF-16, the declaration's encoding), read on a packet's clock.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "read/ttml.h"
#include "read/ttml_input.h"

namespace {

void check(const tool::TtmlDocument &doc) {
    if (!doc.error.empty()) {
        REQUIRE(doc.cues.empty());
        return;
    }
    for (const tool::Cue &cue : doc.cues) {
        REQUIRE(cue.start_ms >= 0);
        REQUIRE(cue.start_ms <= cue.end_ms);
        REQUIRE((cue.line_count == 0) == doc.pictures);
        for (std::string_view view : doc.cues.lines(cue)) {
            const std::string line(view);
            REQUIRE(!line.empty());
            REQUIRE(line.find('\0') == std::string::npos);
            REQUIRE(line.find_first_not_of(" \t\n\r") != std::string::npos);
            REQUIRE(is_valid_utf8(line.c_str()));
        }
    }
}

bool same(const tool::TtmlDocument &a, const tool::TtmlDocument &b) {
    if (a.error.empty() != b.error.empty() || a.cues.size() != b.cues.size()) return false;
    for (size_t i = 0; i < a.cues.size(); ++i) {
        const auto la = a.cues.lines(a.cues[i]), lb = b.cues.lines(b.cues[i]);
        if (a.cues[i].start_ms != b.cues[i].start_ms || a.cues[i].end_ms != b.cues[i].end_ms ||
            !std::equal(la.begin(), la.end(), lb.begin(), lb.end())) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::vector<char> exact(data, data + size);
    const std::string_view text(exact.data(), exact.size());
    (void)tool::looks_like_ttml(text);
    (void)tool::xml_declared_encoding(text);
    const tool::TtmlDocument doc = tool::read_ttml(text);
    check(doc);

    tool::TtmlPackets packets;
    packets.add(text, size > 0 ? data[0] * 100 : 0, size > 1 ? data[1] * 50 : 0);
    tool::Stream stream;
    packets.finish(stream);
    for (const tool::Cue &cue : stream.cues) REQUIRE(cue.start_ms <= cue.end_ms);

    // Line ends are changed only in UTF-8 text: in UTF-16 a line feed's byte is half a unit.
    const bool utf8 = text.find('\0') == std::string_view::npos && is_valid_utf8(std::string(text).c_str());
    if (utf8 && text.find('\r') == std::string_view::npos && doc.error.empty()) {
        std::string crlf;
        for (char c : text) {
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        const std::vector<char> exact_crlf(crlf.begin(), crlf.end());
        REQUIRE(same(doc, tool::read_ttml(std::string_view(exact_crlf.data(), exact_crlf.size()))));
    }
    return 0;
}
