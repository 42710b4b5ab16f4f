// Decoded audio of any layout, format and rate mixed down and resampled to the detector's
// 8 kHz mono 16-bit samples by libswresample, rebuilt whenever the frames change format (a
// broadcast may change channels or rate between programmes; what the old one holds is
// flushed first).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

namespace tool {

class Resampler {
public:
    explicit Resampler(int rate) : rate_(rate) {}
    ~Resampler() { av_channel_layout_uninit(&in_layout_); }
    Resampler(const Resampler &) = delete;
    Resampler &operator=(const Resampler &) = delete;

    // Appends the samples of `frame` after its first `skip` to `out` (and first what the
    // converter still held, when the frame's format differs from the one before). Throws
    // std::runtime_error when the audio cannot be converted.
    void convert(const AVFrame &frame, int skip, std::vector<int16_t> &out);
    // Appends what the converter still holds.
    void flush(std::vector<int16_t> &out);
    // The input it holds, in output samples.
    int64_t delay() const { return swr_ ? swr_get_delay(swr_.get(), rate_) : 0; }

private:
    struct SwrFree {
        void operator()(SwrContext *s) const { swr_free(&s); }
    };
    void run(const uint8_t *const *in, int count, std::vector<int16_t> &out);

    int rate_;
    std::unique_ptr<SwrContext, SwrFree> swr_;
    AVChannelLayout in_layout_{};
    int in_rate_ = 0, in_format_ = -1;
};

}  // namespace tool
