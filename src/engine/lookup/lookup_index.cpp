// Building the lookup index and walking its tree of largest ends.
#include "engine/lookup/lookup_index.h"

#include <algorithm>
#include <climits>
#include <functional>

#include "engine/tracks/state.h"

namespace cuemgr {
namespace {

bool reportable(const Cue &cue) noexcept { return cue.start_ms >= 0 && cue.end_ms > cue.start_ms; }

// A key whose unsigned order is the ranking: greater score first, then smaller index (a cue's
// seq). The cue index is recovered from the low half.
uint64_t rank_key(int32_t score, int32_t cue) noexcept {
    const uint32_t high = static_cast<uint32_t>(score) ^ 0x80000000u;
    const uint32_t low = ~(static_cast<uint32_t>(cue) ^ 0x80000000u);
    return (static_cast<uint64_t>(high) << 32) | low;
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

// The started cues that can still be the answer, as the cues that no other started cue both
// outranks and outlives. Ordered by rank, highest first, their ends then ascend, so the first
// one is the answer and is also the first to end. A new cue drops the lower-ranked ones that
// end no later than it does. The front is small on real tracks; a track that makes it costly
// (a long staircase of nested cues) exhausts `budget`, and the sweep is redone with a heap.
struct Front {
    uint64_t *keys;  // room for every reportable cue
    int32_t *ends;   // the end of the cue of each key, beside it, so that no cue is read
    size_t budget;
    size_t head = 0, tail = 0;

    int32_t end_of(size_t i) const noexcept { return ends[i]; }

    void put(size_t i, uint64_t key, int32_t end) noexcept {
        keys[i] = key;
        ends[i] = end;
    }

    bool add(uint64_t key, int32_t end) noexcept {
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

    bool add(uint64_t key, int32_t /*end*/) noexcept {
        keys[n++] = key;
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

// What a sweep finds, kept in one of the two forms of the cue-at part.
// The answer at every start and, between starts, after every answer that ends before the next.
struct PerStart {
    int32_t *answer_at;
    int32_t *answer_after;
    size_t count;

    void at_start(size_t first, size_t end, int32_t /*x*/, int32_t answer) noexcept {
        for (size_t k = first; k < end; ++k) answer_at[k] = answer;
    }
    void at_end(int32_t cue, int32_t /*end*/, int32_t answer) noexcept { answer_after[cue] = answer; }
    // Every answer at a start is written again; the answers after an end start as none.
    void restart() noexcept {
        for (size_t c = 0; c < count; ++c) answer_after[c] = -1;
    }
};

// Each boundary where the answer changes, with the new answer; only counted while `bounds` is
// null.
struct Stretches {
    int32_t *bounds;
    StretchAnswers *best;
    int32_t last = -1;

    void emit(int32_t at, int32_t answer) noexcept {
        if (answer == last) return;
        last = answer;
        if (bounds != nullptr) bounds[best->count()] = at;
        best->put(answer);
    }
    void at_start(size_t /*first*/, size_t /*end*/, int32_t x, int32_t answer) noexcept { emit(x, answer); }
    void at_end(int32_t /*cue*/, int32_t end, int32_t answer) noexcept { emit(end, answer); }
    void restart() noexcept { best->restart(); }
};

// One sweep over the starts in time order, equal starts together, which gives the answer at
// every start and, between two starts, at the end of every answer that ends before the next
// start (the answer changes nowhere else). False when the live set gave up.
template <class Live, class Sink>
bool sweep(const Cue *cues, const int32_t *order, size_t count, const CueText &texts, Live &live,
           Sink &sink) noexcept {
    auto cue_at = [order](size_t p) noexcept { return cue_at_position(order, static_cast<int32_t>(p)); };
    size_t p = 0;
    while (p < count) {
        const int32_t x = cues[cue_at(p)].start_ms;
        size_t run = p;
        for (; run < count; ++run) {
            const int32_t c = cue_at(run);
            const Cue &cue = cues[c];
            if (cue.start_ms != x) break;
            if (reportable(cue) && !live.add(rank_key(texts.score(cue), c), cue.end_ms)) return false;
        }
        live.settle(x);
        // The next start, or beyond every time when none is left.
        const int64_t next = run < count ? cues[cue_at(run)].start_ms : INT64_MAX;
        int32_t top = live.top(x);
        sink.at_start(p, run, x, top);
        while (top >= 0 && cues[top].end_ms < next) {
            const int32_t end = cues[top].end_ms;
            const int32_t following = live.top(end);
            sink.at_end(top, end, following);
            top = following;
        }
        p = run;
    }
    return true;
}

// The sweep with the front, or with a heap when the front gives up (or already gave up on an
// earlier sweep of the same track, told by *use_heap, which this sets). `keys` has room for
// every cue and half as many more.
template <class Sink>
void sweep_any(const Cue *cues, const int32_t *order, size_t count, const CueText &texts, uint64_t *keys,
               bool *use_heap, Sink &sink, Sink fresh) noexcept {
    if (!*use_heap) {
        Front front{keys, reinterpret_cast<int32_t *>(keys + count), 16 * count + 256};
        if (sweep(cues, order, count, texts, front, sink)) return;
        *use_heap = true;
        sink = fresh;
        sink.restart();
    }
    Heap heap{cues, keys};
    sweep(cues, order, count, texts, heap, sink);
}

}  // namespace


void StretchAnswers::flush() noexcept {
    const size_t first = count_ - pending_n_;
    auto near = [](int32_t answer, int32_t base) noexcept {
        const int64_t distance = static_cast<int64_t>(answer) - base;
        return distance > kRun && distance <= INT16_MAX;
    };
    // The base: the first, the smallest or the largest answer, or one in the middle of the
    // block; the block's far answer: the first one out of the base's reach. Taken is the pair
    // that starts the fewest runs (8 bytes each).
    int32_t candidates[4] = {-1, -1, -1, -1};
    for (size_t k = 0; k < pending_n_; ++k) {
        const int32_t a = pending_[k];
        if (a < 0) continue;
        if (candidates[0] < 0) candidates[0] = a;
        if (candidates[1] < 0 || a < candidates[1]) candidates[1] = a;
        if (candidates[2] < 0 || a > candidates[2]) candidates[2] = a;
    }
    for (size_t k = pending_n_ / 2; k < pending_n_ && candidates[3] < 0; ++k) candidates[3] = pending_[k];
    int32_t base = 0, far_answer = -1;
    size_t fewest = SIZE_MAX;
    for (int32_t c : candidates) {
        if (c < 0) continue;
        size_t new_runs = 0;
        int32_t block_far = -1, last = runs_ == 0 ? -1 : far_;
        for (size_t k = 0; k < pending_n_; ++k) {
            const int32_t a = pending_[k];
            if (a < 0 || near(a, c)) continue;
            if (block_far < 0) block_far = a;
            if (a == block_far) continue;
            if (a != last) ++new_runs;
            last = a;
        }
        if (new_runs < fewest) {
            fewest = new_runs;
            base = c;
            far_answer = block_far;
        }
    }
    if (bases_.get() != nullptr) {
        bases_.get()[2 * (first / kBlock)] = base;
        bases_.get()[2 * (first / kBlock) + 1] = far_answer;
    }
    for (size_t k = 0; k < pending_n_; ++k) {
        const int32_t answer = pending_[k];
        int16_t code = kNone;
        if (answer >= 0 && near(answer, base)) {
            code = static_cast<int16_t>(answer - base);
        } else if (answer >= 0 && answer == far_answer) {
            code = kBlockFar;
        } else if (answer >= 0) {
            code = kRun;
            if (runs_ == 0 || far_ != answer) {
                if (run_from_.get() != nullptr) {
                    run_from_.get()[runs_] = static_cast<int32_t>(first + k);
                    run_cue_.get()[runs_] = answer;
                }
                ++runs_;
                far_ = answer;
            }
        }
        if (codes_.get() != nullptr) codes_.get()[first + k] = code;
    }
    pending_n_ = 0;
}

bool StretchAnswers::allocate(size_t stretches, size_t runs) noexcept {
    const size_t blocks = stretches / kBlock + 1;
    if (!codes_.allocate(stretches) || !bases_.allocate(2 * blocks) || !run_from_.allocate(runs) ||
        !run_cue_.allocate(runs))
        return false;
    for (size_t b = 0; b < 2 * blocks; ++b) bases_.get()[b] = 0;
    restart();
    return true;
}

int32_t StretchAnswers::far(size_t s) const noexcept {
    // The last run that begins at or before s.
    const int32_t *from = run_from_.get();
    size_t lo = 0, hi = runs_;
    while (hi - lo > 1) {
        const size_t mid = lo + (hi - lo) / 2;
        if (static_cast<size_t>(from[mid]) <= s) lo = mid;
        else hi = mid;
    }
    return run_cue_.get()[lo];
}

void LookupIndex::reset() noexcept { *this = LookupIndex(); }

void LookupIndex::drop_rank() noexcept {
    forget();
    answer_at_ = IntBlock();
    answer_after_ = IntBlock();
    bounds_ = IntBlock();
    best_ = StretchAnswers();
    stretches_ = 0;
    by_stretch_ = false;
    has_rank_ = false;
}

size_t LookupIndex::bytes() const noexcept {
    return answer_at_.bytes() + answer_after_.bytes() + bounds_.bytes() + best_.bytes() +
           tree_.bytes() + end_at_.bytes() + live_.bytes();
}

namespace {

// The most bytes the cue-at part takes as a table of stretches, for `count` cues: the size of
// the answers per start and per end (8 bytes a cue), or 1.6 times that when the start-time
// order is the identity and so costs nothing.
size_t table_cap(size_t count, bool ordered) noexcept { return ordered ? count * 8 : count * 8 * 16 / 10; }

// The most reportable cues containing any one time, counted up to kMaxActive + 1: the ends of
// the cues started so far that have not ended, in a min-heap bounded by that count.
class Overlap {
public:
    void add(int32_t start, int32_t end) noexcept {
        if (most_ > kMaxActive) return;
        while (n_ > 0 && ends_[0] <= start) {
            std::pop_heap(ends_, ends_ + n_, std::greater<int32_t>());
            --n_;
        }
        ends_[n_++] = end;
        std::push_heap(ends_, ends_ + n_, std::greater<int32_t>());
        most_ = std::max(most_, n_);
    }
    // At least one, at most kMaxActive.
    size_t most() const noexcept { return std::clamp<size_t>(most_, 1, kMaxActive); }

private:
    int32_t ends_[kMaxActive + 1];
    size_t n_ = 0, most_ = 0;
};

}  // namespace

void LookupIndex::build(const Cue *cues, const int32_t *order, int32_t n, const CueText &texts) noexcept {
    reset();
    n_ = n;
    rebuild_rank(cues, order, n, texts);

    // Active part: the largest reportable end of every block and subtree, and the ends by
    // position when the cue-at part leaves room for them.
    const size_t count = static_cast<size_t>(n > 0 ? n : 0);
    const int32_t blocks = static_cast<int32_t>((static_cast<int64_t>(count) + kBlock - 1) / kBlock);
    int32_t leaves = 1;
    while (leaves < blocks) leaves *= 2;
    const size_t rank_bytes = answer_at_.bytes() + answer_after_.bytes() + bounds_.bytes() + best_.bytes();
    const bool dense = rank_bytes + count * sizeof(int32_t) <= table_cap(count, order != nullptr);
    IntBlock tree, end_at, live;
    if (!tree.allocate(2 * static_cast<size_t>(leaves)) || (dense && !end_at.allocate(count))) return;
    int32_t *t = tree.get();
    Overlap overlap;
    for (int32_t b = 0; b < leaves; ++b) {
        int32_t top = INT32_MIN;
        const int64_t first = static_cast<int64_t>(b) * kBlock;
        const int64_t last = std::min<int64_t>(n, first + kBlock);
        for (int64_t p = first; p < last; ++p) {
            const Cue &cue = cues[cue_at_position(order, static_cast<int32_t>(p))];
            const int32_t e = reportable_end(cue);
            if (dense) end_at.get()[p] = e;
            if (e != INT32_MIN) overlap.add(cue.start_ms, e);
            top = std::max(top, e);
        }
        t[leaves + b] = top;
    }
    for (int32_t v = leaves - 1; v >= 1; --v) t[v] = std::max(t[2 * v], t[2 * v + 1]);
    t[0] = INT32_MIN;
    if (!live.allocate(overlap.most())) return;
    tree_ = std::move(tree);
    end_at_ = std::move(end_at);
    live_ = std::move(live);
    leaves_ = leaves;
    blocks_ = blocks;
    has_active_ = true;
}

void LookupIndex::rebuild_rank(const Cue *cues, const int32_t *order, int32_t n, const CueText &texts) noexcept {
    drop_rank();
    n_ = n;
    const size_t count = static_cast<size_t>(n > 0 ? n : 0);
    // One block for the live set: a key per cue, then (for the front) an end per cue.
    auto keys = alloc_array<uint64_t>(count + (count + 1) / 2);
    if (!keys) return;
    // The stretches are counted first. A table of them (4 bytes a boundary and about 2 an
    // answer, or 4 where that still fits) answers a search with one read more and is taken,
    // for its speed, up to 1.6 times
    // the size of the answers per start and per end (8 bytes a cue); on a track whose start-time
    // order had to be stored, whichever is smaller.
    bool use_heap = false;
    StretchAnswers best;
    Stretches counted{nullptr, &best};
    sweep_any(cues, order, count, texts, keys.get(), &use_heap, counted, Stretches{nullptr, &best});
    best.finish();
    const size_t m = best.count(), runs = best.runs();
    const size_t table_bytes = m * 6 + (m / StretchAnswers::kBlock + 1) * 8 + runs * 8;
    const size_t cap = table_cap(count, order != nullptr);
    if (table_bytes <= cap) {
        // Answers of 32 bits when even they keep the table within that size.
        const bool wide = m * 8 <= cap;
        IntBlock bounds;
        if (!bounds.allocate(m) || !(wide ? best.allocate_wide(m) : best.allocate(m, runs))) return;
        Stretches table{bounds.get(), &best};
        sweep_any(cues, order, count, texts, keys.get(), &use_heap, table, Stretches{bounds.get(), &best});
        best.finish();
        bounds_ = std::move(bounds);
        stretches_ = best.count();
        best_ = std::move(best);
        by_stretch_ = true;
        has_rank_ = true;
        return;
    }
    IntBlock answer_at, answer_after;
    if (!answer_at.allocate(count) || !answer_after.allocate(count)) return;
    PerStart per_start{answer_at.get(), answer_after.get(), count};
    per_start.restart();
    sweep_any(cues, order, count, texts, keys.get(), &use_heap, per_start, per_start);
    answer_at_ = std::move(answer_at);
    answer_after_ = std::move(answer_after);
    by_stretch_ = false;
    has_rank_ = true;
}

namespace {

// The last order position whose cue starts at or before t, or -1: a search without branches
// whose two next probes are fetched ahead, so that a large track costs one memory wait per
// level.
template <bool Identity>
int32_t last_start_at_or_before(const Cue *cues, const int32_t *order, int32_t n, int32_t t) noexcept {
    auto start = [cues, order](size_t p) noexcept { return cues[Identity ? p : static_cast<size_t>(order[p])].start_ms; };
    size_t base = 0, len = static_cast<size_t>(n);
    while (len > 1) {
        const size_t half = len / 2;
        if constexpr (Identity) {
            __builtin_prefetch(&cues[base + half / 2]);
            __builtin_prefetch(&cues[base + half + half / 2]);
        }
        base = start(base + half) <= t ? base + half : base;
        len -= half;
    }
    return start(base) <= t ? static_cast<int32_t>(base) : -1;
}

int32_t start_at(const Cue *cues, const int32_t *order, int32_t p) noexcept {
    return cues[cue_at_position(order, p)].start_ms;
}

}  // namespace

void LookupIndex::remember_rank(const Cue *cues, const int32_t *order, int32_t p, int32_t q,
                                int64_t from) const noexcept {
    rank_at_ = p;
    rank_answer_ = q;
    rank_from_ = from;
    int64_t until = p + 1 < n_ ? start_at(cues, order, p + 1) : INT64_MAX;
    if (q >= 0 && cues[q].end_ms < until) until = cues[q].end_ms;
    rank_until_ = until;
}

// Starts a step or an extension may read past: equal starts of more cues than this, or more
// starts that leave the answer alone, are left to the next call.
constexpr int32_t kStepScan = 8;

bool LookupIndex::step_rank(const Cue *cues, const int32_t *order) const noexcept {
    const int64_t at = rank_until_;
    int32_t p = rank_at_, q = -1;
    if (p + 1 < n_ && start_at(cues, order, p + 1) == at) {
        // A start: the answer once every cue starting then has started.
        int32_t last = p + 1;
        for (int32_t k = 0; last + 1 < n_ && start_at(cues, order, last + 1) == at; ++k) {
            if (k == kStepScan) return false;
            ++last;
        }
        p = last;
        q = answer_at_.get()[p];
    } else if (rank_answer_ >= 0) {
        // The end of the answer.
        q = answer_after_.get()[rank_answer_];
    }
    remember_rank(cues, order, p, q, at);
    return true;
}

void LookupIndex::extend_rank(const Cue *cues, const int32_t *order) const noexcept {
    const int32_t *answer_at = answer_at_.get();
    const int32_t q = rank_answer_;
    const int64_t end = q >= 0 ? cues[q].end_ms : INT64_MAX;
    int32_t p = rank_at_;
    for (int32_t k = 0; k < kStepScan && rank_until_ < end && p + 1 < n_; ++k) {
        // rank_until_ is the next start: the stretch goes on when the answer stays.
        const int32_t next_start = start_at(cues, order, p + 1);
        int32_t last = p + 1;
        while (last + 1 < n_ && start_at(cues, order, last + 1) == next_start) ++last;
        if (answer_at[last] != q) break;
        p = last;
        const int64_t next = p + 1 < n_ ? start_at(cues, order, p + 1) : INT64_MAX;
        rank_until_ = next < end ? next : end;
    }
    rank_at_ = p;
}

int32_t LookupIndex::cue_at_moved(const Cue *cues, const int32_t *order, int32_t t) const noexcept {
    if (n_ <= 0) return -1;
    // Just past the remembered stretch (a frame or a few, not a seek): the next stretches, a
    // step at a time, as long as t lies past them.
    constexpr int32_t kMostSteps = 4;
    constexpr int64_t kStepReachMs = 1000;
    if (rank_from_ < rank_until_ && t >= rank_until_ && t - rank_until_ < kStepReachMs) {
        for (int32_t k = 0; k < kMostSteps; ++k) {
            if (!step_rank(cues, order)) break;
            if (t < rank_until_) {
                extend_rank(cues, order);
                return rank_answer_;
            }
        }
    }
    const int32_t p = order != nullptr ? last_start_at_or_before<false>(cues, order, n_, t)
                                       : last_start_at_or_before<true>(cues, order, n_, t);
    int32_t q = -1;
    int64_t from = INT64_MIN;
    if (p >= 0) {
        q = answer_at_.get()[p];
        from = start_at(cues, order, p);
        const int32_t *after = answer_after_.get();
        while (q >= 0 && cues[q].end_ms <= t) {
            from = cues[q].end_ms;
            q = after[q];
        }
    }
    remember_rank(cues, order, p, q, from);
    return q;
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
