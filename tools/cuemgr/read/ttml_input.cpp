/*
 * Decodes TTML bytes to UTF-8, has read_ttml turn them into cues and puts those into the tool's
 * streams. A whole file becomes a MediaFile with one stream, and a refused document throws. A
 * container's packets are gathered in TtmlPackets: add clips a document's cues to its packet and
 * joins those carried over from the packet before, so packets must come in order, and finish then
 * writes the held cues out.
 */
#include "read/ttml_input.h"

#include <algorithm>

#include "read/fnv1a.h"
#include "read/text_encoding.h"
#include "read/ttml.h"

namespace tool {
namespace {

bool blank(std::string_view text) { return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

// UTF-16 or UTF-32 without a byte order mark, told by where the zero bytes of '<' stand.
const char *unmarked_unicode(std::string_view b) {
    auto starts = [&](std::string_view p) { return b.substr(0, p.size()) == p; };
    // The four-byte patterns come first, because the UTF-32LE bytes of '<' also begin with the
    // UTF-16LE ones.
    if (starts(std::string_view("<\0\0\0", 4))) return "UTF-32LE";
    if (starts(std::string_view("\0\0\0<", 4))) return "UTF-32BE";
    if (starts(std::string_view("<\0", 2))) return "UTF-16LE";
    if (starts(std::string_view("\0<", 2))) return "UTF-16BE";
    return nullptr;
}

// Zero bytes around the opening '<' outrank even a forced encoding. The declared encoding is tried
// only when none is forced and iconv knows it; a byte order mark skips both tests.
DecodedText decode_document(std::string_view bytes, std::shared_ptr<const void> owner, const std::string &forced,
                            const std::string &path) {
    if (!has_byte_order_mark(bytes)) {
        if (const char *unicode = unmarked_unicode(bytes)) {
            auto text = std::make_shared<std::string>();
            DecodedText out;
            convert_to_utf8(bytes, unicode, *text, out.replaced);
            out.text = *text;
            out.owner = std::move(text);
            out.encoding = library_encoding_name(unicode);
            out.how = "XML";
            return out;
        }
        const std::string declared = xml_declared_encoding(bytes);
        if (forced.empty() && !declared.empty() && iconv_knows(declared)) {
            DecodedText out = decode_text(bytes, std::move(owner), declared, path);
            // The declared name went in as if it were forced, so a result credited to the option
            // is relabelled.
            if (out.how == "--encoding") out.how = "XML declaration";
            return out;
        }
    }
    return decode_text(bytes, std::move(owner), forced, path);
}

}  // namespace

MediaFile read_ttml_file(const std::string &path, std::string_view bytes, std::shared_ptr<const void> owner,
                         const std::string &encoding) {
    MediaFile file;
    file.path = path;
    file.reader = "TTML";
    Stream &s = file.streams.emplace_back();
    s.codec = "ttml";
    if (bytes.empty()) {
        file.empty = true;
        return file;
    }
    const DecodedText text = decode_document(bytes, std::move(owner), encoding, path);
    s.encoding = text.encoding == "utf-8" ? "" : text.encoding;
    s.encoding_how = text.how;
    s.replaced = text.replaced;
    s.last_resort = text.last_resort;
    // Tested before parsing, so that white space alone makes an empty file and not a refused
    // document.
    if (blank(text.text)) {
        file.empty = true;
        return file;
    }
    TtmlDocument doc = read_ttml(text.text);
    if (!doc.error.empty()) throw InputError(doc.error);
    s.cues = std::move(doc.cues);
    s.language_tag = doc.language;
    s.bitmap = doc.pictures;
    if (s.bitmap) {
        s.payload_hash = fnv1a(kFnvBasis, reinterpret_cast<const uint8_t *>(text.text.data()), text.text.size());
    }
    return file;
}

void TtmlPackets::add(std::string_view bytes, int64_t start_ms, int64_t duration_ms) {
    // Hashed before parsing, so a packet that is then skipped still counts.
    hash_ = fnv1a(hash_, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    const DecodedText text = decode_document(bytes, nullptr, "", "");
    const TtmlDocument doc = read_ttml(text.text);
    if (!doc.error.empty()) return;
    if (language_.empty()) language_ = doc.language;
    int64_t shift = 0;
    // With a packet at 10000 ms, a document whose one cue is 0 to 2000 ends before it, so the cue
    // moves to 10000 to 12000. One cue ending after the packet's start keeps the whole document on
    // the track's clock.
    if (start_ms > 0 && !doc.cues.empty() &&
        std::all_of(doc.cues.begin(), doc.cues.end(), [&](const Cue &c) { return c.end_ms <= start_ms; })) {
        shift = start_ms;
    }
    const int64_t end_ms = duration_ms > 0 ? start_ms + duration_ms : INT64_MAX;
    const size_t first = cues_.size();
    size_t touched = first;
    for (const Cue &c : doc.cues) {
        const int64_t b = std::max<int64_t>(c.start_ms + shift, start_ms);
        const int64_t e = std::min<int64_t>(c.end_ms + shift, end_ms);
        if (b >= e) continue;
        std::vector<std::string> lines;
        for (std::string_view l : doc.cues.lines(c)) lines.emplace_back(l);
        text_ = text_ || !lines.empty();
        // The same cue carried on from the packet before.
        bool joined = false;
        // Only cues from packet_first_ up to this packet's own are candidates. A cue held as 0 to
        // 2000 and met again as 2000 to 4000 with equal lines becomes 0 to 4000.
        for (size_t i = packet_first_; i < first && !joined; ++i) {
            Held &h = cues_[i];
            if (h.end == b && h.lines == lines) {
                h.end = e;
                joined = true;
                touched = std::min(touched, i);
            }
        }
        if (!joined) cues_.push_back({b, e, std::move(lines)});
    }
    // Reaches back to the earliest cue carried on, so the next packet can extend it again. A
    // packet that leaves no cue does not move the mark.
    if (touched < cues_.size()) packet_first_ = touched;
}

void TtmlPackets::finish(Stream &s) {
    // Pictures only when no document of the stream has text.
    s.bitmap = !text_ && !cues_.empty();
    s.payload_hash = hash_;
    for (const Held &h : cues_) {
        // Once any cue has text, those without lines are left out.
        if (text_ && h.lines.empty()) continue;
        for (const std::string &l : h.lines) s.cues.add_own_line(l);
        s.cues.add_cue(static_cast<int32_t>(std::clamp<int64_t>(h.start, 0, INT32_MAX)),
                       static_cast<int32_t>(std::clamp<int64_t>(h.end, 0, INT32_MAX)));
    }
    if (s.language_tag.empty() || s.language_tag == "und") s.language_tag = language_;
}

}  // namespace tool
