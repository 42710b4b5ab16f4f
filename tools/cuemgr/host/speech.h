// Where a film's audio holds speech: one audio stream decoded, mixed down and resampled to mono
// with FFmpeg, each 10 ms judged by WebRTC's voice-activity detector, and the judgements
// smoothed into the spans of speech that the library aligns a subtitle track to.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tool {

// One audio stream of a media file, as FFmpeg describes it.
struct AudioStream {
    int index = -1;  // the stream's number in the file (as scan shows it after '#')
    std::string codec;
    int sample_rate = 0;
    int channels = 0;
};

// The audio streams of `path`, in file order; empty when FFmpeg cannot open it or it has none.
std::vector<AudioStream> audio_streams(const std::string &path);

struct Speech {
    AudioStream stream;     // the stream that was decoded
    int64_t audio_ms = 0;   // how much audio was decoded
    // The spans of speech on the file's clock, sorted and disjoint, in milliseconds.
    std::vector<int32_t> starts_ms, ends_ms;
};

// The speech of audio stream `wanted` of `path` (-1: FFmpeg's pick of the file's audio
// streams). With `progress`, the share decoded so far is shown on stderr as one line rewritten
// in place. Throws InputError when the file cannot be opened or decoded, has no such audio
// stream, or its decoder is missing; UsageError for a `wanted` that is not an audio stream.
Speech find_speech(const std::string &path, int wanted, bool progress);

// The detector takes music and loud noise for speech too; what it keeps is what also stands out
// of the sound around it. A frame judged speech stays so when its level is kAboveFloorHalfDb
// (in half decibels) above the kFloorPercent-th percentile of the levels within
// kFloorWindowFrames around it: the background's own level, as long as a film's dialogue
// pauses now and then. `voice` and `level` hold one entry per frame.
inline constexpr int kFloorWindowFrames = 1000;
inline constexpr int kFloorPercent = 10;
inline constexpr int kAboveFloorHalfDb = 20;
std::vector<bool> above_floor(const std::vector<bool> &voice, const std::vector<uint8_t> &level);

// The judgements of 10 ms frames (true: speech) as spans of speech: pauses shorter than
// kBridgeFrames inside speech are bridged, and what is then shorter than kShortestFrames is
// dropped as a click or a noise. first_ms is the time of frame 0.
inline constexpr int kFrameMs = 10;
inline constexpr int kBridgeFrames = 25;
inline constexpr int kShortestFrames = 15;
void speech_spans(const std::vector<bool> &frames, int64_t first_ms, std::vector<int32_t> &starts_ms,
                  std::vector<int32_t> &ends_ms);

}  // namespace tool
