// Demuxes with libavformat and decodes with avcodec_decode_subtitle2. FFmpeg hands text events
// over as ASS dialogue lines; the cue's line is the Text field, markup left for the library.
#include "reader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <set>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

namespace tool {
namespace {

struct FormatCloser {
    // avformat_close_input nulls the pointer it is given the address of; here that is the
    // parameter's own copy, while the unique_ptr drops its pointer itself.
    void operator()(AVFormatContext *f) const { avformat_close_input(&f); }
};
struct CodecFreer {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct PacketFreer {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;

// Frees the dictionary left over by avcodec_open2 on every path.
struct DictGuard {
    AVDictionary *d = nullptr;
    ~DictGuard() { av_dict_free(&d); }
};

std::string av_error(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

// Checks the packet's bytes after a text decoder has failed, to tell a wrong encoding from other
// damage. The lead byte gives the sequence length, and a stray continuation byte or 0xF8 and above
// gives 0 and fails.
bool valid_utf8(const uint8_t *p, size_t n) {
    size_t i = 0;
    while (i < n) {
        uint8_t b = p[i];
        size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > n) return false;
        uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1Fu) : len == 3 ? (b & 0x0Fu) : (b & 0x07u);
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3Fu);
        }
        // The smallest code point each length may carry, indexed by length, so overlong forms
        // fail: C0 AF decodes to 0x2F, below the 0x80 that two bytes require. Surrogates fail as
        // well.
        static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

// Times are summed in 64 bits and saturate here, so one past about 24.8 days sticks at the int32_t
// limit instead of wrapping to a negative time.
int32_t clamp_ms(int64_t ms) {
    return static_cast<int32_t>(std::clamp<int64_t>(ms, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// The Text field of an ASS dialogue line "ReadOrder,Layer,Style,Name,MarginL,MarginR,MarginV,
// Effect,Text": everything after the eighth comma, commas inside the text included.
std::string ass_text(const char *dialogue) {
    // "0,0,Default,,0,0,0,,Hi, you" gives "Hi, you". With fewer than eight commas the whole string
    // is taken as the text.
    const char *p = dialogue;
    for (int commas = 0; commas < 8; ++commas) {
        p = std::strchr(p, ',');
        if (p == nullptr) return dialogue;
        ++p;
    }
    return p;
}

// One per stream of the file, so that a packet's stream_index finds it directly. `ctx` stays null
// for streams that are not subtitles, which is how their packets are passed over. `stream` belongs
// to the format context and `out` points into MediaFile::streams; neither is owned here.
struct Decoder {
    AVStream *stream = nullptr;
    CodecPtr ctx;
    Stream *out = nullptr;
    bool needs_encoding = false;  // the text was not valid UTF-8
    // Bitmap events: start, explicit end (-1 when open) and whether the event shows anything.
    struct Event {
        int64_t start, end;
        bool shows;
    };
    std::vector<Event> events;
};

// Bitmap subtitles often give no end: an event lasts until the next one (usually a clearing
// event without pictures), the last one for five seconds.
void close_bitmap_events(Decoder &d) {
    // Runs once all packets are read, as an open end is known only from the following event. Open
    // events at 1000 (shown), 4000 (clearing) and 6000 (shown) give the cues 1000-4000 and
    // 6000-11000; the clearing one gives no cue of its own.
    for (size_t i = 0; i < d.events.size(); ++i) {
        const Decoder::Event &e = d.events[i];
        if (!e.shows) continue;
        int64_t end = e.end;
        if (end < 0) end = i + 1 < d.events.size() ? d.events[i + 1].start : e.start + 5000;
        d.out->cues.push_back(Cue{clamp_ms(e.start), clamp_ms(end), {}});
    }
}

void take_subtitle(Decoder &d, const AVSubtitle &sub, const AVPacket &pkt) {
    int64_t base_ms = 0;
    // sub.pts is in microseconds, pkt.pts in the stream's time base: 90000 at 1/90000 becomes 1000
    // ms. With neither, the display times count from zero.
    if (sub.pts != AV_NOPTS_VALUE) {
        base_ms = sub.pts / 1000;
    } else if (pkt.pts != AV_NOPTS_VALUE) {
        base_ms = av_rescale_q(pkt.pts, d.stream->time_base, AVRational{1, 1000});
    }
    int64_t start = base_ms + sub.start_display_time;
    int64_t end = base_ms + sub.end_display_time;
    if (d.out->bitmap) {
        // An end of zero, or the "until further notice" value, leaves the event open.
        bool open = sub.end_display_time == 0 || sub.end_display_time >= 24u * 3600u * 1000u;
        // Events without pictures are stored too, because their start is what ends an open event
        // before them.
        d.events.push_back({start, open ? -1 : end, sub.num_rects > 0});
        return;
    }
    // Text decoders may leave the display time at zero when the container carries the length; the
    // packet's duration then supplies the end.
    if (sub.end_display_time == 0 && pkt.duration > 0) {
        end = start + av_rescale_q(pkt.duration, d.stream->time_base, AVRational{1, 1000});
    }
    Cue cue{clamp_ms(start), clamp_ms(end), {}};
    for (unsigned i = 0; i < sub.num_rects; ++i) {
        // Each rectangle with text becomes one entry of `lines`, the ASS form preferred. A
        // subtitle that yields no entry makes no cue.
        const AVSubtitleRect *r = sub.rects[i];
        if (r->ass != nullptr) {
            cue.lines.push_back(ass_text(r->ass));
        } else if (r->text != nullptr) {
            cue.lines.emplace_back(r->text);
        }
    }
    if (!cue.lines.empty()) d.out->cues.push_back(std::move(cue));
}

// One pass over the file. Streams listed in `convert` are decoded with sub_charenc = encoding.
MediaFile read_pass(const std::string &path, const std::string &encoding,
                    const std::set<int> &convert) {
    AVFormatContext *raw = nullptr;
    int rc = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    if (rc < 0) throw InputError("cannot open: " + av_error(rc));
    // Ownership starts only after the check: a failed avformat_open_input has already freed the
    // context.
    FormatPtr fmt(raw);
    rc = avformat_find_stream_info(fmt.get(), nullptr);
    if (rc < 0) throw InputError("cannot read the streams: " + av_error(rc));

    MediaFile file;
    file.path = path;
    // The name can be a comma-separated list of aliases, such as "matroska,webm", hence the
    // substring search. A file of these formats counts as a container even when it holds subtitles
    // alone.
    const char *format_name = fmt->iformat->name;
    file.container = std::strstr(format_name, "matroska") != nullptr ||
                     std::strstr(format_name, "mp4") != nullptr;
    // Counted before any Stream is made, so that the reserve below is exact and emplace_back never
    // reallocates under Decoder::out.
    size_t subtitle_count = 0;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        AVMediaType type = fmt->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) file.container = true;
        if (type == AVMEDIA_TYPE_SUBTITLE) ++subtitle_count;
    }
    if (subtitle_count == 0) throw InputError("no subtitle stream in this file");
    file.streams.reserve(subtitle_count);  // the decoders keep pointers into it

    std::vector<Decoder> decoders(fmt->nb_streams);
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        AVStream *st = fmt->streams[i];
        if (st->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE) continue;
        const AVCodecDescriptor *desc = avcodec_descriptor_get(st->codecpar->codec_id);
        Stream &s = file.streams.emplace_back();
        s.index = static_cast<int>(i);
        s.codec = desc != nullptr ? desc->name : "unknown";
        s.bitmap = desc != nullptr && (desc->props & AV_CODEC_PROP_BITMAP_SUB) != 0;
        if (const AVDictionaryEntry *lang = av_dict_get(st->metadata, "language", nullptr, 0)) {
            s.language_tag = lang->value;
        }
        const AVCodec *codec = avcodec_find_decoder(st->codecpar->codec_id);
        if (codec == nullptr) throw InputError("stream " + std::to_string(i) + ": no decoder for " + s.codec);
        Decoder &d = decoders[i];
        d.stream = st;
        d.out = &s;
        d.ctx.reset(avcodec_alloc_context3(codec));
        if (!d.ctx) throw InputError("out of memory");
        rc = avcodec_parameters_to_context(d.ctx.get(), st->codecpar);
        if (rc < 0) throw InputError("stream " + std::to_string(i) + ": " + av_error(rc));
        // Lets the decoder turn packet times into sub.pts; it has to know the unit the packets
        // use.
        d.ctx->pkt_timebase = st->time_base;
        DictGuard opts;
        // False for every stream in the first pass, where `convert` is empty: text that is already
        // valid UTF-8 is read unconverted even when the caller names an encoding.
        bool converting = convert.count(s.index) != 0;
        if (converting) {
            av_dict_set(&opts.d, "sub_charenc", encoding.c_str(), 0);
            s.encoding = encoding;
        }
        rc = avcodec_open2(d.ctx.get(), codec, &opts.d);
        if (rc < 0 && converting) throw InputError("FFmpeg cannot convert from encoding '" + encoding + "'");
        if (rc < 0) throw InputError("stream " + std::to_string(i) + ": cannot open the decoder: " + av_error(rc));
    }

    PacketPtr pkt(av_packet_alloc());
    if (!pkt) throw InputError("out of memory");
    while ((rc = av_read_frame(fmt.get(), pkt.get())) >= 0) {
        Decoder &d = decoders[static_cast<size_t>(pkt->stream_index)];
        if (d.ctx) {
            AVSubtitle sub{};
            int got = 0;
            int drc = avcodec_decode_subtitle2(d.ctx.get(), &sub, &got, pkt.get());
            // Only a failed text packet whose bytes are not UTF-8 points to the encoding. If the
            // stream is already being converted, the named encoding does not fit and reading
            // stops; otherwise the stream is marked and the pass goes on, so that one pass finds
            // the streams that need converting.
            if (drc < 0 && !d.out->bitmap && !valid_utf8(pkt->data, static_cast<size_t>(pkt->size))) {
                if (!d.out->encoding.empty()) {
                    av_packet_unref(pkt.get());
                    throw InputError("the text cannot be converted from encoding '" + encoding + "'");
                }
                d.needs_encoding = true;
            }
            // Other broken packets are skipped, as a player would.
            if (drc >= 0 && got) {
                // take_subtitle copies the times and strings it keeps, so the subtitle can be
                // freed right after.
                take_subtitle(d, sub, *pkt);
                avsubtitle_free(&sub);
            }
        }
        av_packet_unref(pkt.get());
    }
    // The loop ends on any negative code; only end of file is a normal end, so a truncated read is
    // not returned as a complete result.
    if (rc != AVERROR_EOF) throw InputError("read error: " + av_error(rc));

    std::set<int> need;
    for (Decoder &d : decoders) {
        if (!d.ctx) continue;
        if (d.out->bitmap) close_bitmap_events(d);
        if (d.needs_encoding) need.insert(d.out->index);
    }
    if (!need.empty()) {
        if (encoding.empty()) {
            throw InputError("the text is not valid UTF-8; name its encoding with --encoding NAME "
                             "(`cuemgr codepages` lists the names)");
        }
        // Drops this pass's cues and reads the file again from the start, converting just the
        // marked streams. A converted stream that fails again throws instead of being marked, so
        // it does not ask for a third pass.
        return read_pass(path, encoding, need);
    }
    return file;
}

}  // namespace

MediaFile read_media(const std::string &path, const std::string &encoding) {
    return read_pass(path, encoding, {});
}

}  // namespace tool
