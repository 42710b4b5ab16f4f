// How the detector's frame judgements become spans of speech: short pauses bridged, short
// bursts dropped, the file's clock kept, and the level gate against the background's own level.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/speech.h"

namespace {

using tool::kFrameMs;

// Frames from runs: each pair is (speech?, frames).
std::vector<bool> frames_of(const std::vector<std::pair<bool, int>> &runs) {
    std::vector<bool> out;
    for (const auto &[voice, n] : runs) out.insert(out.end(), static_cast<size_t>(n), voice);
    return out;
}

TEST(SpeechSpans, BridgesPausesAndDropsBursts) {
    const int bridge = tool::kBridgeFrames, shortest = tool::kShortestFrames;
    struct Case {
        const char *name;
        std::vector<std::pair<bool, int>> runs;
        int64_t first_ms;
        std::vector<std::pair<int32_t, int32_t>> spans;
    };
    const Case cases[] = {
        {"nothing", {{false, 300}}, 0, {}},
        {"one run", {{false, 10}, {true, 50}, {false, 10}}, 0, {{100, 600}}},
        {"a pause just short of the bridge", {{true, 40}, {false, bridge - 1}, {true, 40}}, 0,
         {{0, (80 + bridge - 1) * kFrameMs}}},
        {"a pause as long as the bridge", {{true, 40}, {false, bridge}, {true, 40}}, 0,
         {{0, 400}, {(40 + bridge) * kFrameMs, (80 + bridge) * kFrameMs}}},
        {"a burst too short, alone", {{true, shortest - 1}, {false, 100}, {true, shortest}}, 0,
         {{(shortest - 1 + 100) * kFrameMs, (2 * shortest - 1 + 100) * kFrameMs}}},
        {"short bursts bridged into speech", {{true, 5}, {false, 10}, {true, 5}, {false, 10}, {true, 5}}, 0,
         {{0, 350}}},
        {"on the file's clock", {{true, 20}}, 5000, {{5000, 5200}}},
        {"speech to the end", {{false, 5}, {true, 30}}, -100, {{-50, 250}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> starts, ends;
        tool::speech_spans(frames_of(c.runs), c.first_ms, starts, ends);
        ASSERT_EQ(starts.size(), c.spans.size());
        ASSERT_EQ(ends.size(), c.spans.size());
        for (size_t i = 0; i < c.spans.size(); ++i) {
            EXPECT_EQ(starts[i], c.spans[i].first) << i;
            EXPECT_EQ(ends[i], c.spans[i].second) << i;
        }
    }
}

TEST(SpeechSpans, KeepsWhatStandsAboveTheBackground) {
    // A steady background at level 60 (30 dB) and frames the detector calls speech: loud ones,
    // ones hardly above the background, and ones after the background rose by 20 dB.
    const size_t n = 6000;
    std::vector<bool> voice(n, false);
    std::vector<uint8_t> level(n, 60);
    for (size_t i = 1000; i < 1100; ++i) voice[i] = true, level[i] = 60 + tool::kAboveFloorHalfDb;
    for (size_t i = 2000; i < 2100; ++i) voice[i] = true, level[i] = 60 + tool::kAboveFloorHalfDb - 1;
    for (size_t i = 3000; i < n; ++i) level[i] = 100;
    for (size_t i = 4500; i < 4600; ++i) voice[i] = true;                                      // the louder background alone
    for (size_t i = 5000; i < 5100; ++i) voice[i] = true, level[i] = 100 + tool::kAboveFloorHalfDb;  // speech over it
    const std::vector<bool> kept = tool::above_floor(voice, level);
    ASSERT_EQ(kept.size(), n);
    auto count = [&](size_t from, size_t to) {
        size_t k = 0;
        for (size_t i = from; i < to; ++i) k += kept[i] ? 1 : 0;
        return k;
    };
    EXPECT_EQ(count(1000, 1100), 100u);
    EXPECT_EQ(count(2000, 2100), 0u);
    EXPECT_EQ(count(4500, 4600), 0u);
    EXPECT_EQ(count(5000, 5100), 100u);
    EXPECT_EQ(count(0, n), 200u);  // nothing the detector did not call speech
}

TEST(SpeechSpans, NoAudioStreamsInWhatFfmpegCannotOpen) {
    EXPECT_TRUE(tool::audio_streams("/nonexistent/film.mkv").empty());
    EXPECT_TRUE(tool::audio_streams(std::string(CUEMGR_SAMPLES_DIR) + "/harbor.en.srt").empty());
}

}  // namespace
