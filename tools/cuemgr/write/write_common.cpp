#include "write/write_common.h"

#include "write/writer.h"

#include <cstdint>
#include <cstdio>

namespace tool::writing {

std::string clock(int32_t ms, char mark, bool hundredths) {
    int64_t v = ms < 0 ? 0 : ms;
    // Rounded up past the 32-bit end the time would not read back: it is cut there instead.
    if (hundredths) v = (v + 5 > INT32_MAX ? v : v + 5) / 10 * 10;
    char buf[40];
    const long long h = v / 3600000, m = v / 60000 % 60, s = v / 1000 % 60, f = v % 1000;
    if (hundredths) {
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld%c%02lld", h, m, s, mark, f / 10);
    } else {
        std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld%c%03lld", h, m, s, mark, f);
    }
    return buf;
}

}  // namespace tool::writing

namespace tool {

std::vector<TextCue> text_cues(const CueList &cues) {
    std::vector<TextCue> out;
    out.reserve(cues.size());
    for (const Cue &c : cues) {
        TextCue t{c.start_ms, c.end_ms, {}};
        for (std::string_view line : cues.lines(c)) t.lines.emplace_back(line);
        out.push_back(std::move(t));
    }
    return out;
}

}  // namespace tool
