// Aligning one track to a reference track through the library, and how the tool shows the result.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tool {

struct Segment {
    int32_t from_ms;   // on the reference's clock
    int32_t delay_ms;  // the delay of the track from there on
};

// A stretch of the track that fits no better than chance where the map puts it.
struct Doubt {
    int32_t from_ms, to_ms;  // on the track's own clock
    int32_t delay_ms;        // the delay it fits best at
};

// The library's result, in its delay convention: for a time t on the reference's clock the
// track's clock reads t * rate + the delay of the segment holding t.
struct Alignment {
    int32_t delay_ms = 0;  // the best constant offset alone, at rate 1
    double rate = 1.0;
    std::vector<Segment> segments;
    double score_before = 0.0;
    double score_after = 0.0;
    bool matched = false;     // the library's verdict: the map is right for the whole track
    double confidence = 0.0;  // how clearly, 0..1
    int32_t reason = 0;       // why: a cuemgr_align_reason
    std::vector<Doubt> doubts;
};

// Whether the track holds a cue that lasts (end after start); the alignment counts no other.
bool has_lasting_cue(int32_t id, int32_t cues);

// Aligns finalised track `id` to finalised track `ref_id` with cuemgr_align's options and range
// and reads the result back. Throws InputError with the library's message.
Alignment align_tracks(int32_t id, int32_t ref_id, int32_t options, int32_t range_ms);

// Aligns finalised track `id` to spans of speech (cuemgr_align_spans) and reads the result back.
// Throws InputError with the library's message.
Alignment align_to_speech(int32_t id, const std::vector<int32_t> &starts_ms, const std::vector<int32_t> &ends_ms,
                          int32_t options, int32_t range_ms);

// One line of JSON: {"delay_ms":D,"rate":R,"segments":[{"from_ms":T,"delay_ms":D},...],
// "score_before":B,"score_after":A,"matched":true|false,"confidence":C,"reason":"WHY",
// "doubt":[{"from_ms":T,"to_ms":T,"delay_ms":D},...]}, WHY one of reason_name's. Numbers are
// written the same in every locale, the rate and the scores with the fewest digits that read
// back to the same double.
std::string alignment_json(const Alignment &a);

// alignment_json with "reference":"audio" first: the reference was the film's speech.
std::string audio_alignment_json(const Alignment &a);

// The shortest text that reads back to the same double, in every locale.
std::string round_trip_number(double v);

// "1", or the ratio it is with its value, e.g. "25/23.976 (1.0427093760427094)".
std::string rate_text(double rate);

// "+1500 ms", "-250 ms", "0 ms".
std::string signed_ms(int32_t ms);

// The verdict for people: "matched (confidence 0.781)" or "no reliable match (confidence 0.120)".
std::string verdict_text(const Alignment &a);

// The reason's fixed name: "matched", "too few cues", "not the same film", "ambiguous",
// "part in doubt" ("no result" for none).
const char *reason_name(int32_t reason);

// The verdict's lines for people: "verdict:    " and verdict_text, with what the reason means
// when there is no match, and one "in doubt:" line per stretch in doubt (track times and the
// delay it fits best at).
std::string verdict_lines(const Alignment &a);

// A score with three decimals, "0.571".
std::string score_text(double score);

}  // namespace tool
