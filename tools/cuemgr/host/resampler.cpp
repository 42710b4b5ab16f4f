#include "host/resampler.h"

#include <new>
#include <stdexcept>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

namespace tool {
namespace {

// The resampler's filter length: a quarter of its default. Its passband still reaches well
// past the 300-3400 Hz that the detector weighs, and the resampling, the largest share of the
// work after decoding, takes a third of the time.
constexpr int kResampleTaps = 8;
// Pointers to at most this many planes, past `skip` samples; more channels than that are
// taken from the frame as they are.
constexpr int kPlanes = 64;

}  // namespace

void Resampler::run(const uint8_t *const *in, int count, std::vector<int16_t> &out) {
    const int room = swr_get_out_samples(swr_.get(), count);
    if (room <= 0) return;
    const size_t had = out.size();
    out.resize(had + static_cast<size_t>(room));
    uint8_t *dst = reinterpret_cast<uint8_t *>(out.data() + had);
    const int got = swr_convert(swr_.get(), &dst, room, const_cast<const uint8_t **>(in), count);
    if (got == AVERROR(ENOMEM)) throw std::bad_alloc();
    if (got < 0) throw std::runtime_error("cannot resample the audio");
    out.resize(had + static_cast<size_t>(got));
}

void Resampler::flush(std::vector<int16_t> &out) {
    if (swr_) run(nullptr, 0, out);
}

void Resampler::convert(const AVFrame &frame, int skip, std::vector<int16_t> &out) {
    if (!swr_ || frame.sample_rate != in_rate_ || frame.format != in_format_ ||
        av_channel_layout_compare(&frame.ch_layout, &in_layout_) != 0) {
        flush(out);
        swr_.reset();
        SwrContext *raw = nullptr;
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        int rc = swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_S16, rate_, const_cast<AVChannelLayout *>(&frame.ch_layout),
                                     static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
        swr_.reset(raw);
        if (rc >= 0) rc = av_opt_set_int(swr_.get(), "filter_size", kResampleTaps, 0);
        if (rc >= 0) rc = swr_init(swr_.get());
        if (rc >= 0) rc = av_channel_layout_copy(&in_layout_, &frame.ch_layout);
        if (rc == AVERROR(ENOMEM)) throw std::bad_alloc();
        if (rc < 0) {
            swr_.reset();
            throw std::runtime_error("cannot resample the audio");
        }
        in_rate_ = frame.sample_rate;
        in_format_ = frame.format;
    }
    if (skip <= 0) return run(frame.extended_data, frame.nb_samples, out);
    // The planes (or the one interleaved plane) from sample `skip` on.
    const AVSampleFormat format = static_cast<AVSampleFormat>(frame.format);
    const int bytes = av_get_bytes_per_sample(format);
    const int channels = frame.ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    if (planar && channels > kPlanes) return run(frame.extended_data, frame.nb_samples, out);
    const uint8_t *planes[kPlanes];
    const int count = planar ? channels : 1;
    for (int p = 0; p < count; ++p) {
        planes[p] = frame.extended_data[p] + static_cast<ptrdiff_t>(skip) * bytes * (planar ? 1 : channels);
    }
    run(planes, frame.nb_samples - skip, out);
}

}  // namespace tool
