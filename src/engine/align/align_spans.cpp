// Alignment of a track to a reference given as time spans (speech activity, from any detector)
// instead of a reference track: the spans are checked, sorted and merged into a coverage, and
// the same search as for a reference track runs on it. The result lands in the track's slot,
// read by the same getters and applied by cuemgr_apply_alignment.
#include <algorithm>

#include "engine/align/align.h"
#include "engine/align/align_search.h"
#include "engine/tracks/read_once.h"
#include "engine/tracks/state.h"

namespace cuemgr {
namespace {

// The spans as a coverage: each start and end read once (another thread of the host may change
// the arrays meanwhile) and checked and kept from that copy, every span checked (start < end),
// sorted by start and merged where they overlap or touch. Returns 0, 5 "bad span" or 6 "oom".
int32_t spans_coverage(int32_t n, const int32_t *starts_ms, const int32_t *ends_ms, GrowArray<Span> &out,
                       const char **message) noexcept {
    *message = "oom";
    if (!out.reserve_exact(n)) return CUEMGR_NO_MEMORY;
    *message = "bad span";
    for (int32_t i = 0; i < n; ++i) {
        const int32_t lo = read_once(&starts_ms[i]), hi = read_once(&ends_ms[i]);
        if (lo >= hi) return CUEMGR_BAD_STATE;
        out.push(Span{lo, hi});
    }
    std::sort(out.begin(), out.end(), [](const Span &x, const Span &y) { return x.lo < y.lo; });
    Span *s = out.data();
    int32_t kept = 0;
    for (int32_t i = 1; i < n; ++i) {
        if (s[i].lo <= s[kept].hi) {
            if (s[i].hi > s[kept].hi) s[kept].hi = s[i].hi;
        } else {
            s[++kept] = s[i];
        }
    }
    out.truncate(kept + 1);
    *message = nullptr;
    return CUEMGR_OK;
}

}  // namespace
}  // namespace cuemgr

using namespace cuemgr;

extern "C" {

CUEMGR_API int32_t cuemgr_align_spans(int32_t id, int32_t n, const int32_t *starts_ms, const int32_t *ends_ms,
                                      int32_t options, int32_t range_ms) noexcept {
    TrackHandle *h = track(id);
    if (h == nullptr) return fail(CUEMGR_NO_SUCH_ID, "no such id");
    h->align = AlignResult{};
    clear_error();
    if (!h->finalized) return fail(CUEMGR_BAD_STATE, "not finalized");
    if ((options & ~(CUEMGR_ALIGN_RATE | CUEMGR_ALIGN_SEGMENTS)) != 0) return fail(CUEMGR_BAD_STATE, "bad options");
    if (range_ms < 0) return fail(CUEMGR_BAD_STATE, "bad range");
    if (n < 0) return fail(CUEMGR_BAD_STATE, "bad count");
    if (n == 0) return fail(CUEMGR_BAD_STATE, "empty");
    if (starts_ms == nullptr || ends_ms == nullptr) return fail(CUEMGR_BAD_STATE, "null");
    GrowArray<Span> ref;
    const char *message = nullptr;
    int32_t rc = spans_coverage(n, starts_ms, ends_ms, ref, &message);
    if (rc != CUEMGR_OK) return fail(rc, message);
    const int64_t range = range_ms == 0 ? CUEMGR_ALIGN_DEFAULT_RANGE_MS : range_ms;
    rc = align_to_coverage(*h, ref.data(), ref.count(), options, range, &h->align, &message);
    return rc == CUEMGR_OK ? CUEMGR_OK : fail(rc, message);
}

}  // extern "C"
