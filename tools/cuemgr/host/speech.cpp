// Speech activity of a film's audio, for aligning a subtitle track to the film itself.
//
// The detector is WebRTC's voice-activity detector, reached through the public interface of
// Debian's webrtc-audio-processing 0.3 (AudioProcessing::voice_detection()): a Gaussian
// mixture model over six sub-bands with noise statistics that keep adapting, which holds up
// under steady background noise and is cheap (a few microseconds per 10 ms frame). It is the
// detector most subtitle tools rely on, it is maintained with WebRTC in Debian, and its audio
// processing module brings nothing else into play here: every other component stays off. The
// other detectors Debian carries are weaker for this: speexdsp's is a by-product of its noise
// suppressor and fires on most non-stationary sound, pocketsphinx's is a plain energy gate
// inside a recogniser. Neither is worth the dependency.
//
// The audio is resampled to 8 kHz mono (the detector's own working rate: it would decimate any
// higher rate to that first) by libswresample while it is decoded.
#include "host/speech.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "commands/cli.h"
#include "host/vad.h"
#include "read/av_owners.h"
#include "read/reader.h"
#include "read/timecode.h"

namespace tool {
namespace {

constexpr int kRate = kVadRate;
constexpr int kFrameSamples = kVadFrameSamples;
static_assert(kFrameMs == kVadFrameMs);
// The resampler's filter length: a quarter of its default. Its passband still reaches well
// past the 300-3400 Hz that the detector weighs, and the resampling, the largest share of the
// work after decoding, takes a third of the time.
constexpr int kResampleTaps = 8;

struct SwrFree {
    void operator()(SwrContext *s) const { swr_free(&s); }
};

FormatPtr open_file(const std::string &path) { return open_media(path, path + ": "); }

AudioStream describe(const AVFormatContext &fmt, int i) {
    const AVCodecParameters *par = fmt.streams[i]->codecpar;
    const AVCodecDescriptor *desc = avcodec_descriptor_get(par->codec_id);
    return {i, desc != nullptr ? desc->name : "unknown", par->sample_rate, par->ch_layout.nb_channels};
}

// The detector and the level of each frame it judges.
class Detector {
public:
    // Judges one frame of kFrameSamples samples.
    bool voice(const int16_t *samples, uint8_t *level) {
        int64_t power = 0;
        for (int i = 0; i < kFrameSamples; ++i) power += int32_t{samples[i]} * samples[i];
        // In half decibels over one unit of a 16-bit sample: 0 for silence, 181 at full scale.
        const double db = power > 0 ? 10.0 * std::log10(static_cast<double>(power) / kFrameSamples) : 0.0;
        *level = static_cast<uint8_t>(std::clamp(db * 2.0, 0.0, 255.0));
        return vad_.voice(samples);
    }

private:
    VoiceDetector vad_;
};

// One line on stderr, rewritten at most four times a second.
class Progress {
public:
    Progress(bool on, int64_t total_ms) : on_(on), total_ms_(total_ms) {}
    ~Progress() {
        if (shown_) std::cerr << "\r\033[K" << std::flush;
    }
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
    static int32_t clamp(int64_t v) { return static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX)); }
    bool on_, shown_ = false;
    int64_t total_ms_;
    std::chrono::steady_clock::time_point last_;
};

int pick_stream(const AVFormatContext &fmt, const std::string &path, int wanted) {
    if (wanted >= 0) {
        std::string numbers;
        for (unsigned i = 0; i < fmt.nb_streams; ++i) {
            if (fmt.streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
            if (static_cast<int>(i) == wanted) return wanted;
            numbers += (numbers.empty() ? "" : ", ") + std::to_string(i);
        }
        throw UsageError("--audio-stream " + std::to_string(wanted) + ": " + path +
                         (numbers.empty() ? " has no audio stream" : " has audio streams " + numbers));
    }
    const int best = av_find_best_stream(const_cast<AVFormatContext *>(&fmt), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (best < 0) throw InputError(path + ": no audio stream in this file");
    return best;
}

}  // namespace

std::vector<AudioStream> audio_streams(const std::string &path) {
    std::vector<AudioStream> out;
    try {
        FormatPtr fmt = open_file(path);
        for (unsigned i = 0; i < fmt->nb_streams; ++i) {
            if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) out.push_back(describe(*fmt, static_cast<int>(i)));
        }
    } catch (const InputError &) {
        out.clear();
    }
    return out;
}

std::vector<bool> above_floor(const std::vector<bool> &voice, const std::vector<uint8_t> &level) {
    // A sliding histogram of the levels in the window around each frame, and its low
    // percentile read by a walk from the quietest bin.
    const size_t n = voice.size(), half = kFloorWindowFrames / 2;
    std::vector<bool> out(n, false);
    uint32_t bins[256] = {};
    size_t lo = 0, hi = 0, inside = 0;  // the window is [lo, hi)
    for (size_t i = 0; i < n; ++i) {
        const size_t want_hi = std::min(n, i + half + 1), want_lo = i > half ? i - half : 0;
        for (; hi < want_hi; ++hi, ++inside) ++bins[level[hi]];
        for (; lo < want_lo; ++lo, --inside) --bins[level[lo]];
        if (!voice[i]) continue;
        const size_t rank = inside * kFloorPercent / 100;
        size_t seen = 0;
        int floor = 0;
        while (floor < 255 && seen + bins[floor] <= rank) seen += bins[floor++];
        out[i] = level[i] >= floor + kAboveFloorHalfDb;
    }
    return out;
}

void speech_spans(const std::vector<bool> &frames, int64_t first_ms, std::vector<int32_t> &starts_ms,
                  std::vector<int32_t> &ends_ms) {
    starts_ms.clear();
    ends_ms.clear();
    // The runs of speech frames, each joined to the one before when the pause between them is
    // shorter than the bridge.
    std::vector<std::pair<size_t, size_t>> runs;
    const size_t n = frames.size();
    for (size_t i = 0; i < n;) {
        if (!frames[i]) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < n && frames[i]) ++i;
        if (!runs.empty() && start - runs.back().second < static_cast<size_t>(kBridgeFrames)) {
            runs.back().second = i;
        } else {
            runs.push_back({start, i});
        }
    }
    for (const auto &[start, end] : runs) {
        if (end - start < static_cast<size_t>(kShortestFrames)) continue;
        const int64_t lo = first_ms + static_cast<int64_t>(start) * kFrameMs;
        const int64_t hi = first_ms + static_cast<int64_t>(end) * kFrameMs;
        if (lo < INT32_MIN || hi > INT32_MAX) continue;
        starts_ms.push_back(static_cast<int32_t>(lo));
        ends_ms.push_back(static_cast<int32_t>(hi));
    }
}

Speech find_speech(const std::string &path, int wanted, bool progress) {
    FormatPtr fmt = open_file(path);
    const int index = pick_stream(*fmt, path, wanted);
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        if (static_cast<int>(i) != index) fmt->streams[i]->discard = AVDISCARD_ALL;
    }
    AVStream *st = fmt->streams[index];
    Speech speech;
    speech.stream = describe(*fmt, index);
    const std::string where = path + " #" + std::to_string(index);

    const AVCodec *codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (codec == nullptr) throw InputError(where + ": no decoder for " + speech.stream.codec);
    CodecPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx) throw InputError("out of memory");
    int rc = avcodec_parameters_to_context(ctx.get(), st->codecpar);
    if (rc >= 0) {
        ctx->pkt_timebase = st->time_base;
        rc = avcodec_open2(ctx.get(), codec, nullptr);
    }
    if (rc < 0) throw InputError(where + ": cannot open the decoder: " + av_error(rc));

    std::unique_ptr<SwrContext, SwrFree> swr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    FramePtr frame(av_frame_alloc());
    PacketPtr pkt(av_packet_alloc());
    if (!frame || !pkt) throw InputError("out of memory");

    Detector detector;
    Progress shown(progress, fmt->duration > 0 ? fmt->duration / 1000 : 0);
    std::vector<bool> judged;
    std::vector<uint8_t> levels;
    std::vector<int16_t> pending;  // resampled samples not yet judged (less than a frame)
    std::vector<int16_t> out;
    int64_t first_ms = 0;
    bool started = false;
    int in_rate = 0, in_format = -1;  // what the resampler takes
    struct Layout {
        AVChannelLayout layout{};
        ~Layout() { av_channel_layout_uninit(&layout); }
    } in;
    AVChannelLayout &in_layout = in.layout;

    auto judge = [&](const int16_t *samples, int count) {
        pending.insert(pending.end(), samples, samples + count);
        size_t used = 0;
        while (pending.size() - used >= static_cast<size_t>(kFrameSamples)) {
            uint8_t level = 0;
            judged.push_back(detector.voice(pending.data() + used, &level));
            levels.push_back(level);
            used += kFrameSamples;
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(used));
    };
    auto resample = [&](const AVFrame *f) {
        const int room = swr_get_out_samples(swr.get(), f != nullptr ? f->nb_samples : 0);
        if (room <= 0) return;
        out.resize(static_cast<size_t>(room));
        uint8_t *dst = reinterpret_cast<uint8_t *>(out.data());
        const int got = swr_convert(swr.get(), &dst, room, f != nullptr ? const_cast<const uint8_t **>(f->extended_data) : nullptr,
                                    f != nullptr ? f->nb_samples : 0);
        if (got < 0) throw InputError(where + ": cannot resample the audio: " + av_error(got));
        judge(out.data(), got);
    };
    auto drain = [&]() {
        while ((rc = avcodec_receive_frame(ctx.get(), frame.get())) >= 0) {
            if (!started) {
                // The speech lies on the file's clock: from the first frame's time on, counted
                // in samples.
                const int64_t pts = frame->best_effort_timestamp;
                if (pts != AV_NOPTS_VALUE) first_ms = av_rescale_q(pts, st->time_base, AVRational{1, 1000});
                started = true;
            }
            // The resampler follows the frames' format: a broadcast may change its channels or
            // rate between programmes. What the old one holds is flushed first.
            if (!swr || frame->sample_rate != in_rate || frame->format != in_format ||
                av_channel_layout_compare(&frame->ch_layout, &in_layout) != 0) {
                if (swr) resample(nullptr);
                SwrContext *raw = nullptr;
                if (swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_S16, kRate, &frame->ch_layout,
                                        static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
                    (swr.reset(raw), av_opt_set_int(swr.get(), "filter_size", kResampleTaps, 0) < 0) ||
                    swr_init(swr.get()) < 0 || av_channel_layout_copy(&in_layout, &frame->ch_layout) < 0) {
                    throw InputError(where + ": cannot resample the audio");
                }
                in_rate = frame->sample_rate;
                in_format = frame->format;
            }
            resample(frame.get());
            av_frame_unref(frame.get());
            shown.at(first_ms + static_cast<int64_t>(judged.size()) * kFrameMs);
        }
        if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) throw InputError(where + ": cannot decode: " + av_error(rc));
    };

    while ((rc = av_read_frame(fmt.get(), pkt.get())) >= 0) {
        if (pkt->stream_index == index) {
            rc = avcodec_send_packet(ctx.get(), pkt.get());
            av_packet_unref(pkt.get());
            // A damaged packet is skipped, as players do.
            if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA) {
                throw InputError(where + ": cannot decode: " + av_error(rc));
            }
            drain();
        } else {
            av_packet_unref(pkt.get());
        }
    }
    if (rc != AVERROR_EOF) throw InputError(where + ": cannot read: " + av_error(rc));
    avcodec_send_packet(ctx.get(), nullptr);
    drain();
    if (swr) resample(nullptr);

    speech.audio_ms = static_cast<int64_t>(judged.size()) * kFrameMs;
    speech_spans(above_floor(judged, levels), first_ms, speech.starts_ms, speech.ends_ms);
    return speech;
}

}  // namespace tool
