// Alignment of a track to a reference track: the exported calls that search it, read it and
// apply it to the track's cue times.
#include <climits>

#include "engine/align/align_search.h"
#include "engine/tracks/state.h"

namespace cuemgr {
namespace {

// The alignment result a track holds, or null (no such track, or no result: a result has at
// least one segment).
const AlignResult *result_of(int32_t id) noexcept {
    const TrackHandle *h = track(id);
    return h != nullptr && h->align.segments.count() > 0 ? &h->align : nullptr;
}

// Both ends of the range are tested here, so the segment readers below pass the caller's index
// through unchecked and turn null into 0.
const AlignSegment *segment_of(int32_t id, int32_t i) noexcept {
    const AlignResult *a = result_of(id);
    if (a == nullptr || i < 0 || i >= a->segments.count()) return nullptr;
    return &a->segments[i];
}

// A result without doubts has a count of 0, so every index gives null.
const AlignDoubt *doubt_of(int32_t id, int32_t i) noexcept {
    const AlignResult *a = result_of(id);
    if (a == nullptr || i < 0 || i >= a->doubts.count()) return nullptr;
    return &a->doubts[i];
}

}  // namespace
}  // namespace cuemgr

using namespace cuemgr;

extern "C" {

CUEMGR_API int32_t cuemgr_align(int32_t id, int32_t ref_id, int32_t options, int32_t range_ms) noexcept {
    TrackHandle *h = track(id);
    // The old result goes before any check, so a call refused below, even for a bad reference id,
    // leaves the track with no result rather than a stale one.
    if (h != nullptr) h->align = AlignResult{};
    const TrackHandle *ref = track(ref_id);
    if (h == nullptr || ref == nullptr) return fail(CUEMGR_NO_SUCH_ID, "no such id");
    clear_error();
    if (h == ref) return fail(CUEMGR_BAD_STATE, "aligned to itself");
    if (!h->finalized || !ref->finalized) return fail(CUEMGR_BAD_STATE, "not finalized");
    // Any bit outside the two known flags is refused, not ignored.
    if ((options & ~(CUEMGR_ALIGN_RATE | CUEMGR_ALIGN_SEGMENTS)) != 0) return fail(CUEMGR_BAD_STATE, "bad options");
    if (range_ms < 0) return fail(CUEMGR_BAD_STATE, "bad range");
    // Zero selects the default range, so a search at offset 0 alone cannot be asked for.
    const int64_t range = range_ms == 0 ? CUEMGR_ALIGN_DEFAULT_RANGE_MS : range_ms;
    const char *message = nullptr;
    const int32_t rc = align_tracks(*h, *ref, options, range, &h->align, &message);
    return rc == CUEMGR_OK ? CUEMGR_OK : fail(rc, message);
}

// The constant offset at rate 1, not the delay of a segment. 0 is also a valid offset, so a caller
// tells a missing result by the segment count or the reason.
CUEMGR_API int32_t cuemgr_align_delay_ms(int32_t id) noexcept {
    const AlignResult *a = result_of(id);
    return a != nullptr ? a->offset_ms : 0;
}

CUEMGR_API double cuemgr_align_rate(int32_t id) noexcept {
    const AlignResult *a = result_of(id);
    return a != nullptr ? a->rate : 0.0;
}

CUEMGR_API int32_t cuemgr_align_segment_count(int32_t id) noexcept {
    const AlignResult *a = result_of(id);
    return a != nullptr ? a->segments.count() : 0;
}

// This start is on the reference's clock, whereas cuemgr_apply_alignment picks segments by
// track_from, on the track's clock.
CUEMGR_API int32_t cuemgr_align_segment_from_ms(int32_t id, int32_t i) noexcept {
    const AlignSegment *s = segment_of(id, i);
    return s != nullptr ? s->from_ms : 0;
}

CUEMGR_API int32_t cuemgr_align_segment_delay_ms(int32_t id, int32_t i) noexcept {
    const AlignSegment *s = segment_of(id, i);
    return s != nullptr ? s->delay_ms : 0;
}

CUEMGR_API int32_t cuemgr_align_matched(int32_t id) noexcept {
    const AlignResult *a = result_of(id);
    return a != nullptr ? a->matched : 0;
}

CUEMGR_API double cuemgr_align_confidence(int32_t id) noexcept {
    const AlignResult *a = result_of(id);
    return a != nullptr ? a->confidence : 0.0;
}

CUEMGR_API int32_t cuemgr_align_reason(int32_t id) noexcept {
    const AlignResult *a = result_of(id);
    return a != nullptr ? a->reason : CUEMGR_ALIGN_NO_RESULT;
}

CUEMGR_API int32_t cuemgr_align_doubt_count(int32_t id) noexcept {
    const AlignResult *a = result_of(id);
    return a != nullptr ? a->doubts.count() : 0;
}

// Unlike a segment's start, both ends of a doubt are on the track's own clock.
CUEMGR_API int32_t cuemgr_align_doubt_from_ms(int32_t id, int32_t i) noexcept {
    const AlignDoubt *d = doubt_of(id, i);
    return d != nullptr ? d->from_ms : 0;
}

CUEMGR_API int32_t cuemgr_align_doubt_to_ms(int32_t id, int32_t i) noexcept {
    const AlignDoubt *d = doubt_of(id, i);
    return d != nullptr ? d->to_ms : 0;
}

CUEMGR_API int32_t cuemgr_align_doubt_delay_ms(int32_t id, int32_t i) noexcept {
    const AlignDoubt *d = doubt_of(id, i);
    return d != nullptr ? d->delay_ms : 0;
}

// Both scores are read as stored, so they fall back to 0.0 once the alignment has been applied.
CUEMGR_API double cuemgr_align_score_before(int32_t id) noexcept {
    const AlignResult *a = result_of(id);
    return a != nullptr ? a->score_before : 0.0;
}

CUEMGR_API double cuemgr_align_score_after(int32_t id) noexcept {
    const AlignResult *a = result_of(id);
    return a != nullptr ? a->score_after : 0.0;
}

// Moves every cue onto the reference's clock and uses up the result: a second call fails with "no
// alignment" instead of shifting the cues twice.
CUEMGR_API int32_t cuemgr_apply_alignment(int32_t id) noexcept {
    TrackHandle *h = track(id);
    if (h == nullptr) return fail(CUEMGR_NO_SUCH_ID, "no such id");
    clear_error();
    const AlignResult &a = h->align;
    const int32_t nseg = a.segments.count();
    if (nseg == 0) return fail(CUEMGR_BAD_STATE, "no alignment");
    // The order is allocated before any time changes, so that running out of memory leaves
    // the track as it was.
    const int32_t n = h->cue_count();
    GrowArray<int32_t> order;
    if (n > 0 && !order.reserve_exact(n)) return fail(CUEMGR_NO_MEMORY, "oom");

    bool in_order = true;
    // INT32_MIN lets the first cue pass the order test whatever its start.
    int32_t longest = 0, prev_start = INT32_MIN;
    for (int32_t i = 0; i < n; ++i) {
        Cue &cue = h->cues[i];
        // The segment whose stretch of the track holds the start maps both times.
        const int32_t seg = segment_holding(a, cue.start_ms);
        // The end uses the segment of the start, so a cue across a boundary keeps its length at
        // rate 1. With delays 500 and 2000 and the second segment from 60000, a cue 59000 to 61000
        // becomes 58500 to 60500; its end mapped by the second segment would be 59000.
        cue.start_ms = to_reference(a, seg, cue.start_ms);
        cue.end_ms = to_reference(a, seg, cue.end_ms);
        // Mapping can reorder cues where the delay grows: in that example starts 59900 and 60100
        // become 59400 and 58100. Equal starts still count as in order.
        in_order = in_order && prev_start <= cue.start_ms;
        prev_start = cue.start_ms;
        const int32_t duration = wrap_sub(cue.end_ms, cue.start_ms);
        if (duration > longest) longest = duration;
    }
    // Runs after the loop because the order flag and the longest duration describe the new times.
    install_order(h, order, in_order, longest);
    // This also empties what the reference a points to, so a must not be read afterwards.
    h->align = AlignResult{};
    return CUEMGR_OK;
}

}  // extern "C"
