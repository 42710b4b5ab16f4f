// The sidecar writers on whatever the readers make of arbitrary bytes: the first byte picks
// the format, the rest is read by its reader, written by its writer and read again, and the
// second reading must give the cues of the first (ASS times rounded to its hundredths, white
// space at the end of a line dropped).
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "read/sidecar.h"
#include "read/text_markup.h"
#include "write/writer.h"

namespace {

// ASS keeps hundredths: halves up, but never past the 32-bit end; a cue that no longer lasts
// is not an event.
std::vector<tool::TextCue> as_hundredths(const std::vector<tool::TextCue> &cues) {
    std::vector<tool::TextCue> out;
    for (tool::TextCue c : cues) {
        for (int32_t *t : {&c.start_ms, &c.end_ms}) {
            const int64_t up = int64_t{*t} + 5;
            *t = static_cast<int32_t>((up > INT32_MAX ? *t : up) / 10 * 10);
        }
        if (c.end_ms > c.start_ms) out.push_back(std::move(c));
    }
    return out;
}

// Whether `b` holds the cues of `a`, whose lines may end in white space (a removed tag can leave
// it), which the writers do not write.
bool same(const std::vector<tool::TextCue> &a, const std::vector<tool::TextCue> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].start_ms != b[i].start_ms || a[i].end_ms != b[i].end_ms || a[i].lines.size() != b[i].lines.size()) {
            return false;
        }
        for (size_t l = 0; l < a[i].lines.size(); ++l) {
            if (tool::trim_end(a[i].lines[l]) != b[i].lines[l]) return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const std::vector<char> exact(data + 1, data + size);
    const std::string_view text(exact.data(), exact.size());
    switch (data[0] % 3) {
    case 0: {
        const std::vector<tool::TextCue> cues = tool::text_cues(tool::read_srt(text));
        REQUIRE(same(cues, tool::text_cues(tool::read_srt(tool::write_srt(cues)))));
        break;
    }
    case 1: {
        const std::vector<tool::TextCue> cues = tool::text_cues(tool::read_vtt(text));
        REQUIRE(same(cues, tool::text_cues(tool::read_vtt(tool::write_vtt(cues)))));
        break;
    }
    default: {
        // The ASS reader drops NUL bytes after it has read the escapes \n and \h, so "\<NUL>n"
        // reads as the two characters \n, which no script can write: such input is left out.
        if (text.find('\0') != std::string_view::npos) break;
        const std::vector<tool::TextCue> cues = tool::text_cues(tool::read_ass(text));
        REQUIRE(same(as_hundredths(cues), tool::text_cues(tool::read_ass(tool::write_ass(cues)))));
        break;
    }
    }
    return 0;
}
