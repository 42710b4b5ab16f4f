// Where a film's audio holds speech: one audio stream decoded (audio_decoder.h), mixed down and
// resampled to mono (resampler.h), each 10 ms judged (frame_judge.h), the frames placed on the
// file's clock by their own timestamps, and the judgements smoothed into the spans of speech
// that the library aligns a subtitle track to.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/audio_decoder.h"

namespace tool {

struct Speech {
    AudioStream stream;     // the stream that was decoded
    int64_t audio_ms = 0;   // how much audio was decoded
    int skipped = 0;        // damaged packets and frames skipped
    // The spans of speech on the file's clock, sorted and disjoint, in milliseconds.
    std::vector<int32_t> starts_ms, ends_ms;
};

// The speech of audio stream `wanted` of `path` (-1: FFmpeg's pick of the file's audio
// streams), on the clock players show: 0:00 is the container's start time (the stream's own
// when the container has none). Each decoded frame stands at its own timestamp; audio that is
// missing (a damaged packet or frame, skipped and counted in one warning on stderr, or a gap
// between packets) holds no speech and moves nothing after it. With `progress`, the share
// decoded so far is shown on stderr as one line rewritten in place. Throws InputError when
// the file cannot be opened, has no such audio stream, its decoder is missing or no audio
// decodes at all; UsageError for a `wanted` that is not an audio stream; std::bad_alloc when
// memory runs out.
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
