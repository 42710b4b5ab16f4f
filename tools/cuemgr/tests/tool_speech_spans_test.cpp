// How the detector's frame judgements become spans of speech: short pauses bridged, short
// bursts dropped, the file's clock kept, and the foreground's level against the background's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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

// A background at level 60 (30 dB) with a steady flutter, and stretches a second long that
// rise above it; the detector hears a voice where `voice` says. Speech is a fifth of the time,
// so the foreground's level is the stretches' own.
TEST(SpeechSpans, KeepsWhatStandsOutOfTheBackground) {
    constexpr size_t kN = 20000, kAt = 10000, kLong = 100;
    struct Case {
        const char *name;
        int rise;             // half decibels above the background, for the stretch at kAt
        bool voice;           // what the detector says of it
        size_t from, to;      // the frames kept around kAt, relative to it (0, 0: none)
    };
    const Case cases[] = {
        {"speech 10 dB above", 20, true, 0, kLong},
        {"the same, but the detector hears no voice", 20, false, 0, 0},
        {"hardly above: less than the least rise", tool::kLeastStartHalfDb - 2, true, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> level(kN);
        std::vector<bool> voice(kN, true);  // the detector takes the background for voice too
        for (size_t i = 0; i < kN; ++i) level[i] = static_cast<uint8_t>(60 + (i % 7 == 0 ? 2 : 0));
        // Other speech, a fifth of the time, 10 dB above: the foreground's level.
        for (size_t s = 0; s < kN; s += 500) {
            if (s >= kAt - 500 && s <= kAt + 500) continue;
            for (size_t i = s; i < s + kLong; ++i) level[i] = 80;
        }
        for (size_t i = kAt; i < kAt + kLong; ++i) {
            level[i] = static_cast<uint8_t>(60 + c.rise);
            voice[i] = c.voice;
        }
        const std::vector<bool> kept = tool::speech_frames(voice, level);
        ASSERT_EQ(kept.size(), kN);
        size_t first = kN, last = 0;
        for (size_t i = kAt - 400; i < kAt + 400; ++i) {
            if (!kept[i]) continue;
            first = std::min(first, i);
            last = i + 1;
        }
        if (c.to == 0) {
            EXPECT_EQ(first, kN);
        } else {
            // Exactly the stretch: the smoothing does not start it early nor end it late.
            EXPECT_EQ(first, kAt + c.from);
            EXPECT_EQ(last, kAt + c.to);
        }
        // The other speech is found, the background between is not.
        EXPECT_TRUE(kept[1000 + kLong / 2]);
        EXPECT_FALSE(kept[1000 + 300]);
    }
}

// Speech that fades: it starts only where it rises far enough, and holds on while it stays
// partly up, so the quiet end of a phrase stays with its loud start.
TEST(SpeechSpans, HoldsOnAsSpeechFades) {
    constexpr size_t kN = 20000;
    std::vector<uint8_t> level(kN, 60);
    std::vector<bool> voice(kN, true);
    for (size_t s = 0; s < kN; s += 500) {
        for (size_t i = s; i < s + 100; ++i) level[i] = 100;        // loud: 20 dB above
        for (size_t i = s + 100; i < s + 200; ++i) level[i] = 76;   // then 8 dB above
    }
    // A stretch 8 dB above alone, with nothing louder before it.
    for (size_t i = 10300; i < 10400; ++i) level[i] = 76;
    const std::vector<bool> kept = tool::speech_frames(voice, level);
    EXPECT_TRUE(kept[5150]);    // the faded end of a phrase
    EXPECT_FALSE(kept[10350]);  // the lone quiet stretch never rose to the start
    EXPECT_FALSE(kept[5300]);   // the background
}

TEST(SpeechSpans, NoAudioStreamsInWhatFfmpegCannotOpen) {
    EXPECT_TRUE(tool::audio_streams("/nonexistent/film.mkv").empty());
    EXPECT_TRUE(tool::audio_streams(std::string(CUEMGR_SAMPLES_DIR) + "/harbor.en.srt").empty());
}

}  // namespace
