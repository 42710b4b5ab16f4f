// The dynamic programme behind the piecewise map (see align_segments.h).
#include "engine/align/align_segments.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace cuemgr {
namespace {

constexpr int32_t kMaxCandidates = 72;

// The windows the candidate offsets come from: `size` spans each, starting every size / 2
// spans, so that a cut falls well inside some window. At most 64 windows.
int32_t window_size(int32_t ntrk) noexcept {
    const int32_t by_count = ntrk / 32 + 1;
    return by_count > 64 ? by_count : 64;
}

}  // namespace

bool choose_segments(OffsetSearch &search, const Span *ref, int32_t nref, const Span *trk, int32_t ntrk,
                     int64_t whole, int64_t range, GrowArray<SpanRun> &runs) noexcept {
    runs.reset();
    if (ntrk == 0) return true;

    int64_t cand[kMaxCandidates];
    int32_t k = 0;
    cand[k++] = whole;
    const int32_t size = window_size(ntrk), step = size / 2;
    for (int32_t first = 0; first < ntrk && k < kMaxCandidates; first += step) {
        const int32_t count = ntrk - first < size ? ntrk - first : size;
        OffsetBest best;
        if (!search.find(ref, nref, trk + first, count, range, 0, &best)) return false;
        bool known = false;
        for (int32_t c = 0; c < k; ++c) known = known || cand[c] == best.offset;
        if (!known && best.overlap > 0) cand[k++] = best.offset;
        if (first + size >= ntrk) break;
    }

    // switched[j * k + c]: span j took offset c by leaving the best offset of span j - 1, which
    // was best_prev[j].
    if (static_cast<size_t>(ntrk) > SIZE_MAX / static_cast<size_t>(k)) return false;
    std::unique_ptr<uint8_t, FreeDeleter> switched(
        static_cast<uint8_t *>(std::malloc(static_cast<size_t>(ntrk) * static_cast<size_t>(k))));
    std::unique_ptr<int32_t, FreeDeleter> best_prev(
        static_cast<int32_t *>(std::malloc(static_cast<size_t>(ntrk) * sizeof(int32_t))));
    if (!switched || !best_prev || !runs.reserve_exact(1)) return false;

    int64_t total[kMaxCandidates];
    for (int32_t c = 0; c < k; ++c) total[c] = overlap_one(ref, nref, trk[0].lo - cand[c], trk[0].hi - cand[c]);
    for (int32_t j = 1; j < ntrk; ++j) {
        // Ties keep the earlier candidate, so the whole track's offset wins them.
        int32_t m = 0;
        for (int32_t c = 1; c < k; ++c) m = total[c] > total[m] ? c : m;
        best_prev.get()[j] = m;
        const int64_t leave = total[m] - kSwitchPenaltyMs;
        uint8_t *row = switched.get() + static_cast<size_t>(j) * static_cast<size_t>(k);
        for (int32_t c = 0; c < k; ++c) {
            const bool sw = leave > total[c];
            row[c] = sw ? 1 : 0;
            total[c] = (sw ? leave : total[c]) + overlap_one(ref, nref, trk[j].lo - cand[c], trk[j].hi - cand[c]);
        }
    }
    int32_t c = 0;
    for (int32_t i = 1; i < k; ++i) c = total[i] > total[c] ? i : c;

    // Walk back, noting where the offset changes (a switch always changes it, since staying
    // on the best offset costs nothing); the runs come out last first.
    int32_t nruns = 1;
    for (int32_t j = ntrk - 1, cur = c; j >= 1; --j) {
        if (switched.get()[static_cast<size_t>(j) * static_cast<size_t>(k) + cur]) {
            cur = best_prev.get()[j];
            ++nruns;
        }
    }
    if (!runs.reserve_exact(nruns)) return false;
    int32_t cur = c;
    for (int32_t j = ntrk - 1; j >= 1; --j) {
        if (switched.get()[static_cast<size_t>(j) * static_cast<size_t>(k) + cur]) {
            runs.push(SpanRun{j, cand[cur]});
            cur = best_prev.get()[j];
        }
    }
    runs.push(SpanRun{0, cand[cur]});
    std::reverse(runs.begin(), runs.end());
    return true;
}

}  // namespace cuemgr
