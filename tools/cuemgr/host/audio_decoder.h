// One audio stream of a media file decoded frame by frame, the way players do: a damaged
// packet or frame is skipped and counted, never fatal, and each frame keeps its own timestamp,
// so nothing after a loss moves.
#pragma once
#include <cstdint>
#include <string>

#include "read/av_owners.h"

namespace tool {

// One audio stream of a media file, as FFmpeg describes it.
struct AudioStream {
    int index = -1;  // the stream's number in the file (as scan shows it after '#')
    std::string codec;
    int sample_rate = 0;
    int channels = 0;
};

class AudioDecoder {
public:
    // Opens `path` and the decoder of audio stream `wanted` (-1: FFmpeg's pick of the file's
    // main audio). Throws InputError when the file cannot be opened, has no audio stream or no
    // decoder for it, UsageError when `wanted` is not one of its audio streams.
    AudioDecoder(const std::string &path, int wanted);

    // The next decoded frame, owned by the decoder until the next call, or null at the end of
    // the stream. A read error that is not the end stops the stream as the end would and is
    // counted among the skipped.
    const AVFrame *next();

    const AudioStream &stream() const { return stream_; }
    AVRational time_base() const { return st_->time_base; }
    // The timestamp players show as 0:00, in the stream's time base: the container's start
    // time (the earliest of its streams'), else the stream's own, else none.
    int64_t origin() const { return origin_; }
    // The file's duration in milliseconds, 0 when unknown.
    int64_t duration_ms() const { return fmt_->duration > 0 ? fmt_->duration / 1000 : 0; }
    // Packets and frames skipped as damaged, and whether reading stopped on an error.
    int skipped() const { return skipped_; }
    bool cut_short() const { return cut_short_; }
    // "PATH #N", for messages.
    const std::string &where() const { return where_; }

private:
    bool feed();  // sends the next packet of the stream; false at the end

    FormatPtr fmt_;
    CodecPtr ctx_;
    PacketPtr pkt_;
    FramePtr frame_;
    AVStream *st_ = nullptr;
    AudioStream stream_;
    std::string where_;
    int64_t origin_ = AV_NOPTS_VALUE;
    int skipped_ = 0;
    bool cut_short_ = false, flushed_ = false;
};

// The audio streams of `path`, in file order; empty when FFmpeg cannot open it or it has none.
std::vector<AudioStream> audio_streams(const std::string &path);

}  // namespace tool
