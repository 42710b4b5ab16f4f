// Line cleaning on arbitrary bytes: at most 64 parts, and the parts are exactly the pieces of
// the rewritten line, rewritten here by a reference of its own. The same line is then shown to
// a detection, which must vote for exactly those parts and put them in the cue.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cuemgr/cuemgr.h"
#include "fuzz_check.h"

namespace {

// Override blocks "{...}" (to the first closing brace anywhere after) become one space, a
// backslash before an uppercase N becomes a line feed, everything else stays.
std::string reference_rewrite(const std::string &in) {
    std::string out;
    for (size_t i = 0; i < in.size();) {
        if (in.compare(i, 2, "\\N") == 0) {
            out += '\n';
            i += 2;
        } else if (in[i] == '{' && in.find('}', i + 1) != std::string::npos) {
            out += ' ';
            i = in.find('}', i + 1) + 1;
        } else {
            out += in[i++];
        }
    }
    return out;
}

std::vector<std::string> split_lines(const std::string &s) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t lf = s.find('\n', from);
        parts.push_back(s.substr(from, lf == std::string::npos ? std::string::npos : lf - from));
        if (lf == std::string::npos) return parts;
        from = lf + 1;
    }
}

std::vector<std::string> g_seen;

const char *record(void *, const char *text) {
    g_seen.emplace_back(text);
    return "xx";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const char *raw = reinterpret_cast<const char *>(data);
    const std::string line(raw, strnlen(raw, size));

    std::vector<std::string> expected = split_lines(reference_rewrite(line));
    if (expected.size() > 64) expected.resize(64);

    REQUIRE(cuemgr_clean_line(line.c_str()) == CUEMGR_OK);
    REQUIRE(cuemgr_last_error()[0] == '\0');
    const int32_t n = cuemgr_clean_part_count();
    REQUIRE(n >= 1 && n <= 64);
    REQUIRE(static_cast<size_t>(n) == expected.size());
    for (int32_t i = 0; i < n; ++i) REQUIRE(expected[static_cast<size_t>(i)] == cuemgr_clean_part(i));
    REQUIRE(cuemgr_clean_part(-1) == nullptr && cuemgr_clean_part(n) == nullptr);

    // The same line as the second line of a cue (the first is plain, so that finalisation never
    // depends on the fuzzed bytes being valid UTF-8).
    const bool styled = line.find('{') != std::string::npos || line.find("\\N") != std::string::npos;
    const int32_t id = cuemgr_create("fuzz", 0, 0, 0, 0, nullptr);
    REQUIRE(id >= 0);
    REQUIRE(cuemgr_add_cue(id, 0, 1000) == 0);
    REQUIRE(cuemgr_add_cue_line(id, 0, "plain") == 0);
    REQUIRE(cuemgr_add_cue_line(id, 0, line.c_str()) == 0);
    REQUIRE(cuemgr_finalize(id) == 0);
    g_seen.clear();
    cuemgr_set_detector(record, nullptr);
    REQUIRE(cuemgr_detect_languages(id) == CUEMGR_OK);
    std::vector<std::string> lines{"plain"};
    if (styled) lines.insert(lines.end(), expected.begin(), expected.end());
    else lines.push_back(line);
    REQUIRE(g_seen == lines);
    REQUIRE(cuemgr_cue_line_count(id, 0) == static_cast<int32_t>(lines.size()));
    int32_t score = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        REQUIRE(lines[i] == cuemgr_cue_line(id, 0, static_cast<int32_t>(i)));
        if (lines[i].find_first_not_of(" \t\r\n") != std::string::npos) score += static_cast<int32_t>(lines[i].size());
    }
    // "plain" is never blank, so the score is a sum of lengths.
    REQUIRE(cuemgr_cue_char_score(id, 0) == score);
    REQUIRE(cuemgr_cue_at(id, 500) == 0);
    cuemgr_clear();
    return 0;
}
