// The verdict on an alignment result: whether its map is right for the track as a whole. Each
// segment is set against the chance level of its own stretch, the best of as many chance fits
// as offsets were searched; an optimum that distant offsets reach nearly as well is ambiguous;
// and a part of the track that fits no better than chance where the map puts it is a stretch
// in doubt (see cuemgr.h, "The verdict").
#pragma once
#include <cstdint>

#include "engine/align/align_search.h"

namespace cuemgr {

struct AlignResult;

// The fewest covered stretches (of either track, where they meet) that can tell a match from
// chance: with fewer, the best chance placement reaches as high as a true one.
constexpr int32_t kTooFewSpans = 8;
// The verdict's scale: a fit of n covered stretches (the smaller number of either track where
// they meet), placed as the best of M distinct placements (the offsets searched over the width
// of a stretch), reaches by chance about kChanceSpread * sqrt(ln(M) / ln(kCalibratedPlacements))
// / sqrt(n) of the way from the chance level of one offset to the most overlap possible: the
// best of more chance placements stands higher, and that of many stretches lower. The
// confidence is how far a fit stands above that, and a match needs kMatchConfidence.
constexpr double kChanceSpread = 2.5;
constexpr double kCalibratedPlacements = 150.0;
constexpr double kMatchConfidence = 0.2;
constexpr double kPiecesLeast = 0.05;
// An optimum is ambiguous when an offset farther than the width of two stretches from it, and
// within kDistinctReach such widths, reaches within a quarter of its height above chance.
constexpr int32_t kDistinctDivisor = 4;
constexpr int64_t kDistinctReach = 8;
// A part in doubt: stretches of the track (a tenth of its covered stretches, at least
// kTooFewSpans) whose fit where the map puts them stays below kDoubtConfidence of the way
// from chance to the most possible; a stretch in doubt goes on until a window fits to
// kDoubtCloses.
constexpr double kDoubtConfidence = 0.25;
constexpr double kDoubtCloses = 0.5;
constexpr int32_t kDoubtParts = 10;

// How well a piece of the track fits the reference at one delay, as sums over its pieces (so
// that fits of pieces add up): the overlap, what independent tracks would give on average, the
// most overlap possible and the covered stretches of each where the two meet.
struct Fit {
    int64_t overlap = 0;
    double expected = 0.0;
    int64_t cap = 0;
    int64_t covered = 0;  // the piece's covered time where the two meet
    int32_t ref_spans = 0, trk_spans = 0;

    void add(const Fit &o) noexcept;
    int32_t spans() const noexcept { return ref_spans < trk_spans ? ref_spans : trk_spans; }
};

// The fit of track spans trk[first, end) at delay d against the reference ref.
Fit fit_at(const Span *ref, int32_t nref, const Span *trk, int32_t first, int32_t end, int64_t d) noexcept;

// What the verdict weighs a fit against: the ratio of chance's overlap to the independent
// tracks' expectation at one offset, and the factor of the best of the placements searched.
struct Chance {
    double ratio = 1.0;
    double factor = 1.0;
    int64_t width = 1;  // the width of two stretches: offsets closer than it are one placement

    // 0..1: how far the fit stands above the chance level of one offset toward the most
    // overlap possible (the judge of a part placed by the rest of the track).
    double single(const Fit &f) const noexcept;
    // 0..1: how far the fit stands above the best chance gives as many placements of as many
    // stretches, toward the most overlap possible (the judge of a fit that was searched for).
    double confidence(const Fit &f) const noexcept;
    // Where the best chance fit of n stretches stands on the scale of single().
    double best(int32_t n) const noexcept;
    // Whether the offset alone stands above chance enough for pieces of the track to be worth
    // searching: half the way to chance's best and at least kPiecesLeast (a track half of
    // which fits does; two unrelated tracks of many cues do not).
    bool worth_pieces(const Fit &f) const noexcept;
};

// The chance of the search that found `level` (the whole track's optimum at the result's rate,
// with its chance level): ref and trk as searched, range the offsets searched.
Chance chance_of(const Span *ref, int32_t nref, const Span *trk, int32_t ntrk, int64_t range,
                 const OffsetBest &level) noexcept;

// Judges `res` (its segments set; ref on the track's clock at the result's rate, trk the
// track's coverage): sets matched, confidence, reason and the stretches in doubt. `search`
// serves the searches of distant offsets and of the parts in doubt. False when memory runs out.
bool judge_result(OffsetSearch &search, const Span *ref, int32_t nref, const Span *trk, int32_t ntrk,
                  int64_t range, const Chance &chance, AlignResult &res) noexcept;

}  // namespace cuemgr
