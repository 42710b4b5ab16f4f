/*
 * Runs the library's alignment of a track, against another track or against stretches of speech,
 * and puts the result into words. Both ways leave the result in the track's slot, from where it is
 * copied into an Alignment, so the formatting functions need no library call. JSON gets numbers
 * that read back exactly, while the lines for people get rounded scores.
 */
#include "host/alignment.h"

#include <cuemgr/cuemgr.h>

#include <charconv>
#include <cmath>
#include <cstdio>

#include "read/reader.h"
#include "read/timecode.h"

namespace tool {
namespace {

struct Ratio {
    double value;
    const char *name;
};

// The framerate ratios the library tries, as it returns them: the nearest double to the exact
// ratio of integers.
const Ratio kRatios[] = {
    {25000.0 / 23976.0, "25/23.976"}, {23976.0 / 25000.0, "23.976/25"}, {24000.0 / 23976.0, "24/23.976"},
    {23976.0 / 24000.0, "23.976/24"}, {25.0 / 24.0, "25/24"},             {24.0 / 25.0, "24/25"},
    {30000.0 / 29970.0, "30/29.97"},  {29970.0 / 30000.0, "29.97/30"},
};

// The result the library keeps in the track's slot, whatever the reference was.
Alignment result_of(int32_t id) {
    Alignment a;
    a.delay_ms = cuemgr_align_delay_ms(id);
    a.rate = cuemgr_align_rate(id);
    for (int32_t i = 0; i < cuemgr_align_segment_count(id); ++i) {
        a.segments.push_back({cuemgr_align_segment_from_ms(id, i), cuemgr_align_segment_delay_ms(id, i)});
    }
    a.score_before = cuemgr_align_score_before(id);
    a.score_after = cuemgr_align_score_after(id);
    // Compared with 1 and not just tested for non-zero, so that a negative return would not read
    // as a match.
    a.matched = cuemgr_align_matched(id) == 1;
    a.confidence = cuemgr_align_confidence(id);
    a.reason = cuemgr_align_reason(id);
    for (int32_t i = 0; i < cuemgr_align_doubt_count(id); ++i) {
        a.doubts.push_back({cuemgr_align_doubt_from_ms(id, i), cuemgr_align_doubt_to_ms(id, i),
                            cuemgr_align_doubt_delay_ms(id, i)});
    }
    return a;
}

}  // namespace

bool has_lasting_cue(int32_t id, int32_t cues) {
    // One cue that ends after it starts is enough; a count of 0 gives false. The count comes from
    // the caller and must not exceed the track's cues.
    for (int32_t c = 0; c < cues; ++c) {
        if (cuemgr_cue_end_ms(id, c) > cuemgr_cue_start_ms(id, c)) return true;
    }
    return false;
}

Alignment align_tracks(int32_t id, int32_t ref_id, int32_t options, int32_t range_ms) {
    if (cuemgr_align(id, ref_id, options, range_ms) != CUEMGR_OK) {
        throw InputError(std::string("alignment failed: ") + cuemgr_last_error());
    }
    return result_of(id);
}

Alignment align_to_speech(int32_t id, const std::vector<int32_t> &starts_ms, const std::vector<int32_t> &ends_ms,
                          int32_t options, int32_t range_ms) {
    // Caught here so that the message speaks of the audio, and so that the library is not handed
    // the data pointer of an empty vector.
    if (starts_ms.empty()) throw InputError("alignment failed: no speech found in the audio");
    // The two vectors run in parallel and only the size of starts_ms is passed, so ends_ms must be
    // at least as long.
    if (cuemgr_align_spans(id, static_cast<int32_t>(starts_ms.size()), starts_ms.data(), ends_ms.data(), options,
                           range_ms) != CUEMGR_OK) {
        throw InputError(std::string("alignment failed: ") + cuemgr_last_error());
    }
    return result_of(id);
}

std::string round_trip_number(double v) {
    char buf[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // with a point whatever the locale. Such a text fits the buffer with room to spare.
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string alignment_json(const Alignment &a) {
    std::string out = "{\"delay_ms\":" + std::to_string(a.delay_ms) + ",\"rate\":" + round_trip_number(a.rate) +
                      ",\"segments\":[";
    // The comma goes in front of every object but the first, so an empty list comes out as [].
    for (size_t i = 0; i < a.segments.size(); ++i) {
        out += (i > 0 ? ",{\"from_ms\":" : "{\"from_ms\":") + std::to_string(a.segments[i].from_ms) +
               ",\"delay_ms\":" + std::to_string(a.segments[i].delay_ms) + "}";
    }
    // The names from reason_name hold no quotes or backslashes, so they go in unescaped; a new one
    // has to keep to that.
    out += "],\"score_before\":" + round_trip_number(a.score_before) +
           ",\"score_after\":" + round_trip_number(a.score_after) + ",\"matched\":" + (a.matched ? "true" : "false") +
           ",\"confidence\":" + round_trip_number(a.confidence) + ",\"reason\":\"" + reason_name(a.reason) +
           "\",\"doubt\":[";
    for (size_t i = 0; i < a.doubts.size(); ++i) {
        out += (i > 0 ? ",{\"from_ms\":" : "{\"from_ms\":") + std::to_string(a.doubts[i].from_ms) +
               ",\"to_ms\":" + std::to_string(a.doubts[i].to_ms) + ",\"delay_ms\":" + std::to_string(a.doubts[i].delay_ms) +
               "}";
    }
    return out + "]}";
}

const char *reason_name(int32_t reason) {
    switch (reason) {
    case CUEMGR_ALIGN_MATCHED: return "matched";
    case CUEMGR_ALIGN_TOO_FEW: return "too few cues";
    case CUEMGR_ALIGN_OTHER_FILM: return "not the same film";
    case CUEMGR_ALIGN_AMBIGUOUS: return "ambiguous";
    case CUEMGR_ALIGN_IN_DOUBT: return "part in doubt";
    default: return "no result";
    }
}

std::string verdict_lines(const Alignment &a) {
    std::string out = "verdict:    " + verdict_text(a);
    switch (a.reason) {
    case CUEMGR_ALIGN_MATCHED: break;
    case CUEMGR_ALIGN_TOO_FEW:
        out += ": too few cues to tell (a handful of cues fits somewhere by chance); the result above is a guess";
        break;
    case CUEMGR_ALIGN_AMBIGUOUS:
        out += ": other offsets fit nearly as well (the timing repeats); the result above is a guess";
        break;
    case CUEMGR_ALIGN_IN_DOUBT:
        out += ": a part of the track fits no better than chance where the map puts it; the result above is a guess";
        break;
    // Takes CUEMGR_ALIGN_OTHER_FILM and also any reason without a case of its own.
    default: out += ": the tracks do not look like the same film's; the result above is a guess"; break;
    }
    out += '\n';
    for (const Doubt &d : a.doubts) {
        out += "in doubt:   " + format_time(d.from_ms) + " to " + format_time(d.to_ms) +
               " of the track, which fits best at delay " + signed_ms(d.delay_ms) + '\n';
    }
    return out;
}

std::string verdict_text(const Alignment &a) {
    return std::string(a.matched ? "matched" : "no reliable match") + " (confidence " + score_text(a.confidence) + ")";
}

// substr(1) drops the opening brace, so {"delay_ms":0 continues as
// {"reference":"audio","delay_ms":0. It relies on alignment_json starting with the brace and a
// member right after it.
std::string audio_alignment_json(const Alignment &a) { return "{\"reference\":\"audio\"," + alignment_json(a).substr(1); }

std::string rate_text(double rate) {
    if (rate == 1.0) return "1";
    for (const Ratio &r : kRatios) {
        if (std::fabs(rate - r.value) < 1e-12) return std::string(r.name) + " (" + round_trip_number(rate) + ")";
    }
    // A rate that is not in the table is shown as its number alone.
    return round_trip_number(rate);
}

// to_string supplies the minus, so only the plus is added: +1500 ms, -200 ms, and 0 ms without a
// sign.
std::string signed_ms(int32_t ms) { return (ms > 0 ? "+" : "") + std::to_string(ms) + " ms"; }

std::string score_text(double score) {
    // Three decimals by integer arithmetic: printf would follow the C locale's decimal mark.
    const long long thousandths = std::llround(score * 1000.0);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld.%03lld", thousandths / 1000, thousandths % 1000);
    return buf;
}

}  // namespace tool
