// What a sidecar reader test expects of one cue, and the comparison the tests share.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "read/reader.h"

namespace sidecar_test {

struct Want {
    int32_t start_ms;
    int32_t end_ms;
    std::vector<std::string> lines;
};

struct Case {
    const char *name;
    std::string text;
    std::vector<Want> cues;
};

// Reads a copy of the text in a heap buffer of its exact length, so that AddressSanitizer sees
// any read past its end, and compares every cue.
template <typename Reader>
void expect_cues(Reader read, const Case &c) {
    SCOPED_TRACE(c.name);
    const std::vector<char> exact(c.text.begin(), c.text.end());
    const tool::CueList got = read(std::string_view(exact.data(), exact.size()));
    ASSERT_EQ(got.size(), c.cues.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("cue " + std::to_string(i));
        EXPECT_EQ(got[i].start_ms, c.cues[i].start_ms);
        EXPECT_EQ(got[i].end_ms, c.cues[i].end_ms);
        const std::span<const std::string_view> lines = got.lines(got[i]);
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), c.cues[i].lines);
    }
}

}  // namespace sidecar_test
