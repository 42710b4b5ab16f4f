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

// Which 10 ms frames hold speech, from the detector's judgement (`voice`) and the speech-band
// level (`level`, half decibels) of each. The detector alone takes music, babble and loud
// noise for speech; the level tells the voice in the foreground from the sound behind it. Over
// kContextFrames either way, the background's level is the kFloorPercent-th percentile of the
// levels and the foreground's the kCeilingPercent-th: a film's dialogue is what stands out
// loudest, and it pauses now and then. The level smoothed over kSmoothFrames (a syllable or
// two) must rise kStartPercent of the way from the background to the foreground for speech to
// start, and stays speech while it is kHoldPercent of the way; at least kLeastStartHalfDb and
// kLeastHoldHalfDb above the background all the same, where the foreground is hardly louder
// (speech is rare there, or absent). Each stretch so found is kept when the detector hears a
// voice in at least kVoicePercent of its frames, from its first frame whose own level reaches
// the hold to its last.
inline constexpr int kContextFrames = 6000;
inline constexpr int kFloorPercent = 20;
inline constexpr int kCeilingPercent = 95;
inline constexpr int kSmoothFrames = 31;
inline constexpr int kStartPercent = 55;
inline constexpr int kHoldPercent = 30;
inline constexpr int kLeastStartHalfDb = 12;
inline constexpr int kLeastHoldHalfDb = 6;
inline constexpr int kVoicePercent = 50;
std::vector<bool> speech_frames(const std::vector<bool> &voice, const std::vector<uint8_t> &level);

// The judgements of 10 ms frames (true: speech) as spans of speech: pauses shorter than
// kBridgeFrames inside speech are bridged, and what is then shorter than kShortestFrames is
// dropped as a click or a noise. first_ms is the time of frame 0.
inline constexpr int kFrameMs = 10;
inline constexpr int kBridgeFrames = 25;
inline constexpr int kShortestFrames = 15;
void speech_spans(const std::vector<bool> &frames, int64_t first_ms, std::vector<int32_t> &starts_ms,
                  std::vector<int32_t> &ends_ms);

}  // namespace tool
