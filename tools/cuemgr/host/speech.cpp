// Speech activity of a film's audio, for aligning a subtitle track to the film itself.
//
// The detector is WebRTC's voice-activity detector (host/vad.h): a Gaussian mixture model over
// six sub-bands with noise statistics that keep adapting, which holds up under steady
// background noise and is cheap (a few microseconds per 10 ms frame). It is the detector most
// subtitle tools rely on and is maintained with WebRTC in Debian. The other detectors Debian
// carries are weaker for this: speexdsp's is a by-product of its noise suppressor and fires on
// most non-stationary sound, pocketsphinx's is a plain energy gate inside a recogniser.
//
// Time comes from the frames' timestamps, not from counting samples: a frame that starts later
// than the audio before it ends leaves a gap of no speech, one that starts earlier has its
// overlap cut, and a jump back by more than kClockResetMs is taken for a reset of the clock
// (a broadcast's), after which the audio follows on.
#include "host/speech.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>

#include "commands/cli.h"
#include "host/frame_judge.h"
#include "host/resampler.h"
#include "host/vad.h"
#include "read/timecode.h"

namespace tool {
namespace {

constexpr int kRate = kVadRate;
static_assert(kFrameMs == kVadFrameMs);
// Timestamps this close to where the audio before ends are taken as following on: containers
// round them to a millisecond, and a resampler's delay wobbles by a sample or two.
constexpr int64_t kSlackSamples = kRate * 5 / 1000;
constexpr int64_t kClockResetMs = 1000;

// One line on stderr, rewritten at most four times a second.
class Progress {
public:
    Progress(bool on, int64_t total_ms) : on_(on), total_ms_(total_ms) {}
    ~Progress() {
        if (shown_) std::cerr << "\r\033[K" << std::flush;
    }
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;
    void at(int64_t ms) {
        if (!on_) return;
        const auto now = std::chrono::steady_clock::now();
        if (shown_ && now - last_ < std::chrono::milliseconds(250)) return;
        last_ = now;
        shown_ = true;
        std::string line = "\rcuemgr: finding speech in the audio: " + format_time(clamp(ms));
        if (total_ms_ > 0) {
            line += " of " + format_time(clamp(total_ms_)) + " (" + std::to_string(std::min<int64_t>(100, ms * 100 / total_ms_)) + " %)";
        }
        std::cerr << line << "\033[K" << std::flush;
    }

private:
    static int32_t clamp(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, INT32_MAX)); }
    bool on_, shown_ = false;
    int64_t total_ms_;
    std::chrono::steady_clock::time_point last_;
};

// Places each decoded frame on the timeline at its own timestamp, counted in samples at the
// detector's rate from the file's 0:00.
class Timeline {
public:
    Timeline(AVRational time_base, int64_t origin) : time_base_(time_base), origin_(origin) {}

    // How many of the frame's samples to drop as already covered; fills any gap before it.
    int place(const AVFrame &f, int64_t held, FrameJudge &judge) {
        const int64_t pts = f.best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) return 0;  // follows on
        if (origin_ == AV_NOPTS_VALUE) origin_ = pts;
        const int64_t at = av_rescale_q(pts - origin_, time_base_, AVRational{1, kRate}) + shift_;
        if (!started_) {
            started_ = true;
            first_ = at;
            return 0;
        }
        const int64_t end = first_ + judge.samples() + held;  // where the audio so far ends
        if (at > end + kSlackSamples) {
            judge.gap(at - end);
        } else if (at < end - kRate * kClockResetMs / 1000) {
            shift_ += end - at;
        } else if (at < end - kSlackSamples) {
            return static_cast<int>(std::min<int64_t>(f.nb_samples, av_rescale(end - at, f.sample_rate, kRate)));
        }
        return 0;
    }
    // Where the first sample stands, in milliseconds on the file's clock.
    int64_t first_ms() const { return started_ ? first_ * 1000 / kRate : 0; }

private:
    AVRational time_base_;
    int64_t origin_;
    int64_t first_ = 0, shift_ = 0;
    bool started_ = false;
};

}  // namespace

Speech find_speech(const std::string &path, int wanted, bool progress) {
    AudioDecoder decoder(path, wanted);
    Resampler resampler(kRate);
    FrameJudge judge;
    Timeline timeline(decoder.time_base(), decoder.origin());
    Progress shown(progress, decoder.duration_ms());
    std::vector<int16_t> out;
    bool decoded = false;
    try {
        while (const AVFrame *f = decoder.next()) {
            decoded = true;
            const int skip = timeline.place(*f, resampler.delay(), judge);
            if (skip >= f->nb_samples) continue;
            out.clear();
            resampler.convert(*f, skip, out);
            judge.add(out.data(), out.size());
            shown.at(timeline.first_ms() + judge.samples() * 1000 / kRate);
        }
        out.clear();
        resampler.flush(out);
        judge.add(out.data(), out.size());
    } catch (const std::runtime_error &e) {
        throw InputError(decoder.where() + ": " + e.what());
    }
    if (!decoded) throw InputError(decoder.where() + ": no audio decodes in this stream");
    if (decoder.skipped() > 0 || decoder.cut_short()) {
        std::cerr << "cuemgr: " << decoder.where() << ": " << decoder.skipped()
                  << " damaged packet(s) or frame(s) skipped" << (decoder.cut_short() ? ", reading stopped at an error" : "")
                  << "; that audio counts as no speech and what follows keeps its time\n";
    }

    Speech speech;
    speech.stream = decoder.stream();
    speech.audio_ms = static_cast<int64_t>(judge.voice().size()) * kFrameMs;
    speech_spans(speech_frames(judge.voice(), judge.level()), timeline.first_ms(), speech.starts_ms, speech.ends_ms);
    return speech;
}

}  // namespace tool
