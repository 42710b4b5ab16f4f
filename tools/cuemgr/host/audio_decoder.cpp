// Decoding one audio stream with libavformat and libavcodec. Damage shows in three places:
// the demuxer returns an error for a packet (skipped; an error that repeats without progress
// ends the stream), the decoder refuses a packet (skipped) or fails on a frame (skipped).
// Each is counted, and the frames that decode keep their own timestamps, which is what keeps
// the audio after a loss in its place.
#include "host/audio_decoder.h"

#include <new>
#include <vector>

#include "commands/cli.h"

namespace tool {
namespace {

AudioStream describe(const AVFormatContext &fmt, int i) {
    const AVCodecParameters *par = fmt.streams[i]->codecpar;
    const AVCodecDescriptor *desc = avcodec_descriptor_get(par->codec_id);
    return {i, desc != nullptr ? desc->name : "unknown", par->sample_rate, par->ch_layout.nb_channels};
}

int pick_stream(const AVFormatContext &fmt, const std::string &path, int wanted) {
    if (wanted >= 0) {
        std::vector<int> numbers;
        for (unsigned i = 0; i < fmt.nb_streams; ++i) {
            if (fmt.streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) numbers.push_back(static_cast<int>(i));
        }
        return numbers[stream_position(numbers, wanted, "--audio-stream", path, "audio")];
    }
    const int best = av_find_best_stream(const_cast<AVFormatContext *>(&fmt), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (best < 0) throw InputError(path + ": no audio stream in this file");
    return best;
}

// Read errors in a row after which the file counts as ended: a demuxer that cannot move past
// its damage returns the same error again and again.
constexpr int kReadErrorsInARow = 64;

}  // namespace

AudioDecoder::AudioDecoder(const std::string &path, int wanted) : fmt_(open_media(path, path + ": ")) {
    const int index = pick_stream(*fmt_, path, wanted);
    for (unsigned i = 0; i < fmt_->nb_streams; ++i) {
        if (static_cast<int>(i) != index) fmt_->streams[i]->discard = AVDISCARD_ALL;
    }
    st_ = fmt_->streams[index];
    stream_ = describe(*fmt_, index);
    where_ = path + " #" + std::to_string(index);
    if (fmt_->start_time != AV_NOPTS_VALUE) {
        origin_ = av_rescale_q(fmt_->start_time, AVRational{1, AV_TIME_BASE}, st_->time_base);
    } else if (st_->start_time != AV_NOPTS_VALUE) {
        origin_ = st_->start_time;
    }

    const AVCodec *codec = avcodec_find_decoder(st_->codecpar->codec_id);
    if (codec == nullptr) throw InputError(where_ + ": no decoder for " + stream_.codec);
    ctx_.reset(avcodec_alloc_context3(codec));
    pkt_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    if (!ctx_ || !pkt_ || !frame_) throw std::bad_alloc();
    int rc = avcodec_parameters_to_context(ctx_.get(), st_->codecpar);
    if (rc >= 0) {
        ctx_->pkt_timebase = st_->time_base;
        rc = avcodec_open2(ctx_.get(), codec, nullptr);
    }
    if (rc == AVERROR(ENOMEM)) throw std::bad_alloc();
    if (rc < 0) throw InputError(where_ + ": cannot open the decoder: " + av_error(rc));
}

bool AudioDecoder::feed() {
    if (flushed_) return false;
    for (int errors = 0;;) {
        const int rc = av_read_frame(fmt_.get(), pkt_.get());
        if (rc == AVERROR(EAGAIN)) continue;
        if (rc == AVERROR(ENOMEM)) throw std::bad_alloc();
        if (rc < 0) {
            if (rc != AVERROR_EOF && ++errors < kReadErrorsInARow && (fmt_->pb == nullptr || !avio_feof(fmt_->pb))) {
                ++skipped_;
                continue;
            }
            if (rc != AVERROR_EOF) {
                ++skipped_;
                cut_short_ = true;
            }
            avcodec_send_packet(ctx_.get(), nullptr);
            flushed_ = true;
            return true;
        }
        if (pkt_->stream_index != st_->index) {
            av_packet_unref(pkt_.get());
            continue;
        }
        const int sent = avcodec_send_packet(ctx_.get(), pkt_.get());
        av_packet_unref(pkt_.get());
        if (sent == AVERROR(ENOMEM)) throw std::bad_alloc();
        // EAGAIN cannot happen here (every frame is received before the next packet); any other
        // refusal is a damaged packet.
        if (sent < 0) ++skipped_;
        return true;
    }
}

const AVFrame *AudioDecoder::next() {
    av_frame_unref(frame_.get());
    for (;;) {
        const int rc = avcodec_receive_frame(ctx_.get(), frame_.get());
        if (rc >= 0) {
            if (frame_->decode_error_flags != 0 || (frame_->flags & AV_FRAME_FLAG_CORRUPT) != 0) {
                ++skipped_;
                av_frame_unref(frame_.get());
                continue;
            }
            return frame_.get();
        }
        if (rc == AVERROR_EOF) return nullptr;
        if (rc == AVERROR(ENOMEM)) throw std::bad_alloc();
        if (rc != AVERROR(EAGAIN)) ++skipped_;  // a frame that failed to decode
        if (!feed()) return nullptr;
    }
}

std::vector<AudioStream> audio_streams(const std::string &path) {
    std::vector<AudioStream> out;
    try {
        FormatPtr fmt = open_media(path, path + ": ");
        for (unsigned i = 0; i < fmt->nb_streams; ++i) {
            if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) out.push_back(describe(*fmt, static_cast<int>(i)));
        }
    } catch (const InputError &) {
        out.clear();
    }
    return out;
}

}  // namespace tool
