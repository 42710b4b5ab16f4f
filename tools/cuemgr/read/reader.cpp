// Demuxes with libavformat and decodes with avcodec_decode_subtitle2. FFmpeg hands text events
// over as ASS dialogue lines; the cue's line is the Text field, markup left for the library.
#include "read/reader.h"

#include "read/av_owners.h"
#include "read/encoding_guess.h"
#include "read/fnv1a.h"
#include "read/sidecar.h"
#include "read/text_encoding.h"
#include "read/ttml_input.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

namespace tool {
namespace {

// Frees the dictionary left over by avcodec_open2 on every path.
struct DictGuard {
    AVDictionary *d = nullptr;
    ~DictGuard() { av_dict_free(&d); }
};

// MP4's TTML track (ISO/IEC 14496-30 `stpp`), which FFmpeg 5.1 hands over as a data stream
// and later releases (7.1) as a subtitle stream of codec TTML, in both cases with no decoder:
// its packets are TTML documents, read by the tool's own reader.
bool ttml_track(const AVStream *st) {
    const AVCodecParameters *par = st->codecpar;
    return (par->codec_type == AVMEDIA_TYPE_DATA && par->codec_tag == MKTAG('s', 't', 'p', 'p')) ||
           par->codec_id == AV_CODEC_ID_TTML;
}

// Enough of a text stream's packets beyond ASCII to guess its encoding from.
constexpr size_t kGuessBytes = 1 << 20;

int32_t clamp_ms(int64_t ms) {
    return static_cast<int32_t>(std::clamp<int64_t>(ms, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// The Text field of an ASS dialogue line "ReadOrder,Layer,Style,Name,MarginL,MarginR,MarginV,
// Effect,Text": everything after the eighth comma, commas inside the text included.
std::string ass_text(const char *dialogue) {
    const char *p = dialogue;
    for (int commas = 0; commas < 8; ++commas) {
        p = std::strchr(p, ',');
        if (p == nullptr) return dialogue;
        ++p;
    }
    return p;
}

// A text stream's packets read in another encoding: its iconv name and why it was chosen.
struct Conversion {
    std::string encoding;
    const char *how;
    bool last_resort;
};

// The packet with its bytes converted to UTF-8 (every sequence that is not text in the
// encoding becoming U+FFFD), its times and flags kept; null when there is no memory for it.
PacketPtr converted_packet(const AVPacket &pkt, const std::string &encoding, size_t &replaced) {
    std::string utf8;
    size_t bad = 0;
    const std::string_view bytes(reinterpret_cast<const char *>(pkt.data), static_cast<size_t>(pkt.size));
    convert_to_utf8(bytes, encoding, utf8, bad);
    replaced += bad;
    if (utf8.size() > static_cast<size_t>(std::numeric_limits<int>::max() - AV_INPUT_BUFFER_PADDING_SIZE)) return nullptr;
    PacketPtr out(av_packet_alloc());
    if (!out || av_new_packet(out.get(), static_cast<int>(utf8.size())) < 0) return nullptr;
    std::memcpy(out->data, utf8.data(), utf8.size());
    if (av_packet_copy_props(out.get(), &pkt) < 0) return nullptr;
    out->stream_index = pkt.stream_index;
    return out;
}

struct Decoder {
    AVStream *stream = nullptr;
    CodecPtr ctx;
    Stream *out = nullptr;
    const Conversion *conversion = nullptr;  // the encoding its packets are converted from
    bool needs_encoding = false;  // the text was not valid UTF-8
    std::string undecoded;        // the first of its packets beyond ASCII, for the guess
    // Bitmap events: start, explicit end (-1 when open) and whether the event shows anything.
    struct Event {
        int64_t start, end;
        bool shows;
    };
    std::vector<Event> events;
    std::unique_ptr<TtmlPackets> ttml;  // a TTML track's documents, instead of a decoder
};

// Bitmap subtitles often give no end: an event lasts until the next one (usually a clearing
// event without pictures), the last one for five seconds.
void close_bitmap_events(Decoder &d) {
    for (size_t i = 0; i < d.events.size(); ++i) {
        const Decoder::Event &e = d.events[i];
        if (!e.shows) continue;
        int64_t end = e.end;
        if (end < 0) end = i + 1 < d.events.size() ? d.events[i + 1].start : e.start + 5000;
        d.out->cues.add_cue(clamp_ms(e.start), clamp_ms(end));
    }
}

// A SubRip or WebVTT packet carries the cue's text as the file had it. Its lines are taken the
// way the tool's own reader takes a sidecar file's (tags removed, references decoded), rather
// than from FFmpeg's ASS rendering of them (tags turned into override blocks, line breaks into
// \N), so that the same text gives the same lines, and the same Index, in either.
bool packet_lines(const Decoder &d, const AVPacket &pkt, std::vector<std::string> &lines) {
    const std::string &codec = d.out->codec;
    const bool srt = codec == "subrip" || codec == "srt";
    if ((!srt && codec != "webvtt") || pkt.data == nullptr || pkt.size <= 0) return false;
    // Matroska's SubRip packets may end in a NUL.
    const auto *data = reinterpret_cast<const char *>(pkt.data);
    const std::string text(data, strnlen(data, static_cast<size_t>(pkt.size)));
    if (!valid_utf8(text)) return false;
    const std::string block = srt ? "1\n00:00:00,000 --> 00:00:01,000\n" + text + "\n"
                                  : "WEBVTT\n\n00:00.000 --> 00:01.000\n" + text + "\n";
    const CueList cues = srt ? read_srt(block) : read_vtt(block);
    if (cues.size() != 1) return false;
    for (std::string_view line : cues.lines(cues[0])) lines.emplace_back(line);
    return true;
}

void take_subtitle(Decoder &d, const AVSubtitle &sub, const AVPacket &pkt) {
    int64_t base_ms = 0;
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
        d.events.push_back({start, open ? -1 : end, sub.num_rects > 0});
        return;
    }
    if (sub.end_display_time == 0 && pkt.duration > 0) {
        end = start + av_rescale_q(pkt.duration, d.stream->time_base, AVRational{1, 1000});
    }
    std::vector<std::string> lines;
    if (!packet_lines(d, pkt, lines)) {
        lines.clear();
        for (unsigned i = 0; i < sub.num_rects; ++i) {
            const AVSubtitleRect *r = sub.rects[i];
            if (r->ass != nullptr) {
                lines.push_back(ass_text(r->ass));
            } else if (r->text != nullptr) {
                lines.emplace_back(r->text);
            }
        }
    }
    if (lines.empty()) return;
    for (std::string &line : lines) d.out->cues.add_own_line(valid_utf8_copy(line));
    d.out->cues.add_cue(clamp_ms(start), clamp_ms(end));
}

// One pass over the file. The packets of the streams listed in `convert` are converted to
// UTF-8 before they are decoded. `file_language` is the language the file name names.
MediaFile read_pass(const std::string &path, const std::string &forced, const std::string &file_language,
                    const std::map<int, Conversion> &convert) {
    FormatPtr fmt = open_media(path, "");
    int rc = 0;

    MediaFile file;
    file.path = path;
    file.reader = std::string("FFmpeg ") + fmt->iformat->name;
    const char *format_name = fmt->iformat->name;
    file.container = std::strstr(format_name, "matroska") != nullptr ||
                     std::strstr(format_name, "mp4") != nullptr;
    size_t subtitle_count = 0;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        AVMediaType type = fmt->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) file.container = true;
        if (type == AVMEDIA_TYPE_SUBTITLE || ttml_track(fmt->streams[i])) ++subtitle_count;
    }
    if (subtitle_count == 0) throw InputError("no subtitle stream in this file");
    file.streams.reserve(subtitle_count);  // the decoders keep pointers into it

    std::vector<Decoder> decoders(fmt->nb_streams);
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        AVStream *st = fmt->streams[i];
        const bool ttml = ttml_track(st);
        if (st->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE && !ttml) continue;
        const AVCodecDescriptor *desc = avcodec_descriptor_get(st->codecpar->codec_id);
        Stream &s = file.streams.emplace_back();
        s.payload_hash = kFnvBasis;
        s.index = static_cast<int>(i);
        s.codec = ttml ? "ttml" : desc != nullptr ? desc->name : "unknown";
        s.bitmap = desc != nullptr && (desc->props & AV_CODEC_PROP_BITMAP_SUB) != 0;
        if (const AVDictionaryEntry *lang = av_dict_get(st->metadata, "language", nullptr, 0)) {
            s.language_tag = valid_utf8_copy(lang->value);  // the library takes nothing but UTF-8
        }
        if (ttml) {
            decoders[i].stream = st;
            decoders[i].out = &s;
            decoders[i].ttml = std::make_unique<TtmlPackets>();
            continue;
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
        d.ctx->pkt_timebase = st->time_base;
        DictGuard opts;
        if (const auto it = convert.find(s.index); it != convert.end()) {
            d.conversion = &it->second;
            s.encoding = it->second.encoding;
            s.encoding_how = it->second.how;
            s.last_resort = it->second.last_resort;
        }
        rc = avcodec_open2(d.ctx.get(), codec, &opts.d);
        if (rc < 0) throw InputError("stream " + std::to_string(i) + ": cannot open the decoder: " + av_error(rc));
    }

    PacketPtr pkt(av_packet_alloc());
    if (!pkt) throw InputError("out of memory");
    while ((rc = av_read_frame(fmt.get(), pkt.get())) >= 0) {
        Decoder &d = decoders[static_cast<size_t>(pkt->stream_index)];
        if (d.ttml && pkt->data != nullptr) {
            const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts != AV_NOPTS_VALUE ? pkt->dts : 0;
            d.ttml->add(std::string_view(reinterpret_cast<const char *>(pkt->data), static_cast<size_t>(pkt->size)),
                        av_rescale_q(ts, d.stream->time_base, AVRational{1, 1000}),
                        std::max<int64_t>(0, av_rescale_q(pkt->duration, d.stream->time_base, AVRational{1, 1000})));
        } else if (d.ctx) {
            if (d.out->bitmap && pkt->data != nullptr) {
                d.out->payload_hash = fnv1a(d.out->payload_hash, pkt->data, static_cast<size_t>(pkt->size));
            }
            std::string_view bytes(reinterpret_cast<const char *>(pkt->data), static_cast<size_t>(pkt->size));
            const bool utf8 = d.out->bitmap || pkt->data == nullptr || valid_utf8(bytes);
            PacketPtr converted;
            // Only the packets that are not UTF-8 are converted: the others are UTF-8 already.
            if (d.conversion != nullptr && !utf8) {
                converted = converted_packet(*pkt, d.conversion->encoding, d.out->replaced);
                if (!converted) {
                    av_packet_unref(pkt.get());
                    throw InputError("out of memory");
                }
            }
            AVPacket &in = converted ? *converted : *pkt;
            AVSubtitle sub{};
            int got = 0;
            int drc = avcodec_decode_subtitle2(d.ctx.get(), &sub, &got, &in);
            // The packets beyond ASCII, UTF-8 or not, are what the guess reads: a stream of
            // UTF-8 with one broken packet is still UTF-8.
            if (d.conversion == nullptr && !d.out->bitmap) {
                if (drc < 0 && !utf8) d.needs_encoding = true;
                if (d.undecoded.size() < kGuessBytes &&
                    std::any_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) != 0; })) {
                    d.undecoded.append(bytes).append("\n");
                }
            }
            // Other broken packets are skipped, as a player would.
            if (drc >= 0 && got) {
                take_subtitle(d, sub, in);
                avsubtitle_free(&sub);
            }
        }
        av_packet_unref(pkt.get());
    }
    if (rc != AVERROR_EOF) throw InputError("read error: " + av_error(rc));

    // Streams whose text was not UTF-8 are read again, each in the encoding named or guessed
    // for it: the guess is helped by its language tag, else by the file name.
    std::map<int, Conversion> need;
    for (Decoder &d : decoders) {
        if (d.ttml) d.ttml->finish(*d.out);
        if (!d.ctx) continue;
        if (d.out->bitmap) close_bitmap_events(d);
        if (!d.needs_encoding) continue;
        if (!forced.empty()) {
            need[d.out->index] = {forced, "--encoding", false};
            continue;
        }
        const std::string tagged = language_of_tag(d.out->language_tag);
        const EncodingGuess guess = rank_encodings(d.undecoded, tagged.empty() ? file_language : tagged);
        need[d.out->index] = {guess.encoding, "guessed", guess.last_resort};
    }
    if (!need.empty()) return read_pass(path, forced, file_language, need);
    return file;
}

}  // namespace

MediaFile read_media(const std::string &path, const std::string &encoding) {
    return read_pass(path, encoding, language_of_file_name(path), {});
}

}  // namespace tool
