// Building the lookup index and walking its tree of largest ends.
#include "engine/lookup/lookup_index.h"

#include <algorithm>
#include <climits>

#include "engine/tracks/state.h"

namespace cuemgr {
namespace {

bool reportable(const Cue &cue) noexcept { return cue.start_ms >= 0 && cue.end_ms > cue.start_ms; }

// A key whose unsigned order is the ranking: greater score first, then smaller seq. The cue
// index is recovered from the low half, since after finalisation seq equals the index.
uint64_t rank_key(const Cue &cue) noexcept {
    const uint32_t score = static_cast<uint32_t>(cue.char_score) ^ 0x80000000u;
    const uint32_t seq = ~(static_cast<uint32_t>(cue.seq) ^ 0x80000000u);
    return (static_cast<uint64_t>(score) << 32) | seq;
}

int32_t cue_of_key(uint64_t key) noexcept {
    return static_cast<int32_t>(~static_cast<uint32_t>(key) ^ 0x80000000u);
}

template <class T>
std::unique_ptr<T, FreeDeleter> alloc_array(size_t count) noexcept {
    if (count == 0) count = 1;
    if (count > SIZE_MAX / sizeof(T)) return nullptr;
    return std::unique_ptr<T, FreeDeleter>(static_cast<T *>(std::malloc(count * sizeof(T))));
}

// The answers of one sweep: each boundary where the answer changes, with the new answer.
struct Answers {
    int32_t *bounds;
    int32_t *best;
    size_t m = 0;

    void emit(int32_t at, int32_t answer) noexcept {
        if (m == 0 ? answer == -1 : answer == best[m - 1]) return;
        bounds[m] = at;
        best[m] = answer;
        ++m;
    }
};

// The started cues that can still be the answer, as the cues that no other started cue both
// outranks and outlives. Ordered by rank, highest first, their ends then ascend, so the first
// one is the answer and is also the first to end. A new cue drops the lower-ranked ones that
// end no later than it does. The front is small on real tracks; a track that makes it costly
// (a long staircase of nested cues) exhausts `budget`, and the sweep is redone with a heap.
struct Front {
    const Cue *cues;
    uint64_t *keys;  // room for every reportable cue
    int32_t *ends;   // the end of the cue of each key, beside it, so that no cue is read
    size_t budget;
    size_t head = 0, tail = 0;

    int32_t end_of(size_t i) const noexcept { return ends[i]; }

    void put(size_t i, uint64_t key, int32_t end) noexcept {
        keys[i] = key;
        ends[i] = end;
    }

    bool add(const Cue &cue, int32_t /*now*/) noexcept {
        const uint64_t key = rank_key(cue);
        const int32_t end = cue.end_ms;
        if (head == tail || end_of(tail - 1) <= end) {
            // The usual case: the new cue outlives the whole front, so the lower-ranked ones,
            // at its back, all drop out, and it joins at the back unless equally outlived.
            while (tail > head && keys[tail - 1] < key) --tail;
            if (tail > head && end_of(tail - 1) >= end) return true;
            put(tail++, key, end);
            return true;
        }
        // The first place whose key ranks below the new one; a search without branches, since
        // on dense tracks its steps go either way at random.
        const uint64_t *base = keys + head;
        size_t len = tail - head;
        while (len > 1) {
            const size_t half = len / 2;
            base = base[half] > key ? base + half : base;
            len -= half;
        }
        const size_t p = static_cast<size_t>(base - keys) + (*base > key ? 1 : 0);
        if (p > head && end_of(p - 1) >= end) return true;  // outranked and outlived
        size_t q = p;
        while (q < tail && end_of(q) <= end) ++q;
        size_t moved = 0;
        if (q > p) {
            // The new cue takes the place of those it drops; later ones close up behind it.
            put(p, key, end);
            moved = tail - q;
            for (size_t k = 0; k < moved; ++k) put(p + 1 + k, keys[q + k], ends[q + k]);
            tail -= q - p - 1;
        } else if (p == head && head > 0) {
            put(--head, key, end);
        } else {
            moved = tail - p;
            for (size_t k = tail; k > p; --k) put(k, keys[k - 1], ends[k - 1]);
            put(p, key, end);
            ++tail;
        }
        if (moved > budget) return false;
        budget -= moved;
        return true;
    }

    void settle(int32_t /*now*/) noexcept {}

    bool empty() const noexcept { return head == tail; }

    int32_t top(int32_t now) noexcept {
        while (head < tail && end_of(head) <= now) ++head;
        return head < tail ? cue_of_key(keys[head]) : -1;
    }
};

// The started cues by rank in a heap; a cue whose end has passed leaves it when it reaches the
// top, or when ended cues make up half of the heap and are swept out together.
struct Heap {
    const Cue *cues;
    uint64_t *keys;
    size_t n = 0;
    size_t sweep_at = 64;

    bool add(const Cue &cue, int32_t /*now*/) noexcept {
        keys[n++] = rank_key(cue);
        std::push_heap(keys, keys + n);
        return true;
    }

    bool empty() const noexcept { return n == 0; }

    void settle(int32_t now) noexcept {
        if (n <= sweep_at) return;
        size_t kept = 0;
        for (size_t k = 0; k < n; ++k) {
            if (cues[cue_of_key(keys[k])].end_ms > now) keys[kept++] = keys[k];
        }
        n = kept;
        std::make_heap(keys, keys + n);
        sweep_at = std::max<size_t>(64, 2 * n);
    }

    int32_t top(int32_t now) noexcept {
        while (n > 0 && cues[cue_of_key(keys[0])].end_ms <= now) std::pop_heap(keys, keys + n--);
        return n > 0 ? cue_of_key(keys[0]) : -1;
    }
};

// One sweep over the starts of the reportable cues in time order, equal starts together.
// Between two starts the answer changes only where the current answer ends, so the ends need
// no sorting of their own. False when the live set gave up.
template <class Live>
bool sweep(const Cue *cues, const int32_t *order, size_t count, Live &live, Answers &out) noexcept {
    size_t si = 0;
    while (si < count && !reportable(cues[order[si]])) ++si;
    while (si < count) {
        const int32_t x = cues[order[si]].start_ms;
        if (live.empty()) {
            // A cue that starts when nothing shows and ends before the next start, the usual
            // dialogue line, is the answer from its start to its end and then nothing is.
            size_t after = si + 1;
            while (after < count && !reportable(cues[order[after]])) ++after;
            const Cue &cue = cues[order[si]];
            if (after == count || cue.end_ms < cues[order[after]].start_ms) {
                out.emit(x, order[si]);
                out.emit(cue.end_ms, -1);
                si = after;
                continue;
            }
        }
        while (si < count && cues[order[si]].start_ms == x) {
            const Cue &cue = cues[order[si++]];
            if (reportable(cue) && !live.add(cue, x)) return false;
        }
        live.settle(x);
        while (si < count && !reportable(cues[order[si]])) ++si;
        // The next start, or beyond every time when none is left.
        const int64_t next = si < count ? cues[order[si]].start_ms : INT64_MAX;
        int32_t at = x;
        for (;;) {
            const int32_t top = live.top(at);
            out.emit(at, top);
            if (top < 0 || cues[top].end_ms >= next) break;
            at = cues[top].end_ms;
        }
    }
    return true;
}

}  // namespace

bool IntBlock::allocate(size_t count) noexcept {
    data = alloc_array<int32_t>(count);
    size = data ? count : 0;
    return static_cast<bool>(data);
}

void IntBlock::shrink(size_t count) noexcept {
    if (count == 0 || count >= size) return;
    void *smaller = std::realloc(data.get(), count * sizeof(int32_t));
    if (smaller == nullptr) return;
    (void)data.release();
    data.reset(static_cast<int32_t *>(smaller));
    size = count;
}

void LookupIndex::reset() noexcept { *this = LookupIndex(); }

void LookupIndex::drop_rank() noexcept {
    forget();
    bounds_ = IntBlock();
    best_ = IntBlock();
    stretches_ = 0;
    has_rank_ = false;
}

size_t LookupIndex::bytes() const noexcept {
    return (bounds_.size + best_.size + end_at_.size + tree_.size + live_.size + live_end_.size) *
           sizeof(int32_t);
}

void LookupIndex::build(const Cue *cues, const int32_t *order, int32_t n) noexcept {
    reset();
    rebuild_rank(cues, order, n);

    // Active part: one end per order position, then the largest end of every block and subtree.
    const size_t count = static_cast<size_t>(n > 0 ? n : 0);
    const int32_t blocks = static_cast<int32_t>((static_cast<int64_t>(count) + kBlock - 1) / kBlock);
    int32_t leaves = 1;
    while (leaves < blocks) leaves *= 2;
    IntBlock end_at, tree, live, live_end;
    const size_t room = std::min<size_t>(count, kMaxActive);
    if (!end_at.allocate(count) || !tree.allocate(2 * static_cast<size_t>(leaves)) ||
        !live.allocate(room) || !live_end.allocate(room))
        return;
    int32_t *ends = end_at.get();
    int32_t *t = tree.get();
    for (size_t p = 0; p < count; ++p) {
        const Cue &cue = cues[order[p]];
        ends[p] = reportable(cue) ? cue.end_ms : INT32_MIN;
    }
    for (int32_t b = 0; b < leaves; ++b) {
        int32_t top = INT32_MIN;
        const int64_t first = static_cast<int64_t>(b) * kBlock;
        const int64_t last = std::min<int64_t>(n, first + kBlock);
        for (int64_t p = first; p < last; ++p) top = std::max(top, ends[p]);
        t[leaves + b] = top;
    }
    for (int32_t v = leaves - 1; v >= 1; --v) t[v] = std::max(t[2 * v], t[2 * v + 1]);
    t[0] = INT32_MIN;
    end_at_ = std::move(end_at);
    tree_ = std::move(tree);
    live_ = std::move(live);
    live_end_ = std::move(live_end);
    leaves_ = leaves;
    blocks_ = blocks;
    n_ = n;
    has_active_ = true;
}

void LookupIndex::rebuild_rank(const Cue *cues, const int32_t *order, int32_t n) noexcept {
    drop_rank();
    const size_t count = static_cast<size_t>(n > 0 ? n : 0);
    // Every boundary kept is a distinct start or end of a reportable cue; the room left over
    // is given back after the sweep.
    // One block for the live set: a key per cue, then (for the front) an end per cue.
    auto keys = alloc_array<uint64_t>(count + (count + 1) / 2);
    IntBlock bounds, best;
    if (!keys || !bounds.allocate(2 * count + 1) || !best.allocate(2 * count + 1)) return;

    Answers out{bounds.get(), best.get()};
    Front front{cues, keys.get(), reinterpret_cast<int32_t *>(keys.get() + count), 16 * count + 256};
    if (!sweep(cues, order, count, front, out)) {
        out.m = 0;
        Heap heap{cues, keys.get()};
        sweep(cues, order, count, heap, out);
    }
    if (out.m > 0) {
        bounds.shrink(out.m);
        best.shrink(out.m);
        bounds_ = std::move(bounds);
        best_ = std::move(best);
    }
    stretches_ = out.m;
    has_rank_ = true;
}

int32_t LookupIndex::next_block(int32_t b, int32_t t) const noexcept {
    if (b >= blocks_) return -1;
    const int32_t *tree = tree_.get();
    int32_t v = leaves_ + b;
    // Climb until a subtree to the right holds an end after t: a right child moves up, a left
    // child moves to its sibling. Past the root's right spine nothing is left.
    while (tree[v] <= t) {
        while (v & 1) v >>= 1;
        if (v == 0) return -1;
        ++v;
    }
    while (v < leaves_) {
        v *= 2;
        if (tree[v] <= t) ++v;
    }
    return v - leaves_;
}

}  // namespace cuemgr
