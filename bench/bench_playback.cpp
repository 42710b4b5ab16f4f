// Lookups as a player makes them: one per frame at 60 Hz, each time just after the last, with
// a seek every 20 s (the track's `playback` times). cuemgr_cue_at against std::upper_bound
// over the start times; the active list and reading it against a Media3-style peer that keeps
// a list per segment between cue boundaries (segments.h), without and with the host keeping
// the current segment; and the same host-side caching done with cuemgr_next_change_ms. The
// `_random` rows ask random times instead.
#include <benchmark/benchmark.h>
#include <cuemgr/cuemgr.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bench_tracks.h"
#include "segments.h"

namespace {

using bench::Kind;

const bench::Track &track_of(benchmark::State &state, Kind kind) {
    return bench::track(kind, static_cast<int32_t>(state.range(0)));
}

const bench::Segments &segments(const bench::Track &t, Kind kind) {
    return bench::segments_of(static_cast<int>(kind), t.cue_count, t.starts, t.ends);
}

int32_t frame(const bench::Track &t, size_t i) { return t.playback[i & (bench::kFrames - 1)]; }
int32_t query(const bench::Track &t, size_t i) { return t.queries[i & (bench::kQueries - 1)]; }

template <class Times>
void upper_bound_play(benchmark::State &state, Kind kind, Times time) {
    const bench::Track &t = track_of(state, kind);
    size_t i = 0;
    for (auto _ : state) {
        auto it = std::upper_bound(t.sorted_starts.begin(), t.sorted_starts.end(), time(t, i++));
        benchmark::DoNotOptimize(it);
    }
}

void cue_at_play(benchmark::State &state, Kind kind) {
    const bench::Track &t = track_of(state, kind);
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(cuemgr_cue_at(t.id, frame(t, i++)));
}

// The host skips its calls until the time the last answer holds to, as Media3's renderer
// does with its next event time; a seek back asks again.
void cue_at_hold_play(benchmark::State &state, Kind kind) {
    const bench::Track &t = track_of(state, kind);
    size_t i = 0;
    int64_t from = 1, until = 0;
    int32_t cue = -1;
    for (auto _ : state) {
        const int32_t now = frame(t, i++);
        if (now < from || now >= until) {
            cue = cuemgr_cue_at(t.id, now);
            from = now;
            until = cuemgr_next_change_ms(t.id, now);
        }
        benchmark::DoNotOptimize(cue);
    }
}

// Every active-list benchmark copies the list into the host's own array, as a player reading
// it would, and counts the entries.
struct HostList {
    int32_t items[CUEMGR_MAX_ACTIVE];
    int32_t n = 0;
    int64_t seen = 0;
};

void report(benchmark::State &state, const HostList &host) {
    state.counters["active"] = benchmark::Counter(static_cast<double>(host.seen), benchmark::Counter::kAvgIterations);
}

template <class Times>
void active_read(benchmark::State &state, Kind kind, Times time) {
    const bench::Track &t = track_of(state, kind);
    HostList host;
    size_t i = 0;
    for (auto _ : state) {
        cuemgr_active_cues(t.id, time(t, i++));
        host.n = cuemgr_active_count();
        for (int32_t k = 0; k < host.n; ++k) host.items[k] = cuemgr_active_index(k);
        host.seen += host.n;
        benchmark::DoNotOptimize(host.items);
    }
    report(state, host);
}

template <class Times>
void active_into(benchmark::State &state, Kind kind, Times time) {
    const bench::Track &t = track_of(state, kind);
    HostList host;
    size_t i = 0;
    for (auto _ : state) {
        host.n = CUEMGR_MAX_ACTIVE;
        cuemgr_active_cues_into(t.id, time(t, i++), host.items, &host.n);
        host.seen += host.n;
        benchmark::DoNotOptimize(host.items);
    }
    report(state, host);
}

void active_hold_play(benchmark::State &state, Kind kind) {
    const bench::Track &t = track_of(state, kind);
    HostList host;
    size_t i = 0;
    int64_t from = 1, until = 0;
    for (auto _ : state) {
        const int32_t now = frame(t, i++);
        if (now < from || now >= until) {
            host.n = CUEMGR_MAX_ACTIVE;
            cuemgr_active_cues_into(t.id, now, host.items, &host.n);
            from = now;
            until = cuemgr_next_change_ms(t.id, now);
        }
        host.seen += host.n;
        benchmark::DoNotOptimize(host.items);
    }
    report(state, host);
}

template <class Times>
void media3(benchmark::State &state, Kind kind, Times time) {
    const bench::Track &t = track_of(state, kind);
    const bench::Segments &s = segments(t, kind);
    HostList host;
    size_t i = 0;
    for (auto _ : state) {
        const int32_t *list = s.list(s.find(time(t, i++)), &host.n);
        host.n = std::min<int32_t>(host.n, CUEMGR_MAX_ACTIVE);
        std::memcpy(host.items, list, static_cast<size_t>(host.n) * sizeof(int32_t));
        host.seen += host.n;
        benchmark::DoNotOptimize(host.items);
    }
    report(state, host);
    state.counters["bytes/cue"] = static_cast<double>(s.bytes()) / static_cast<double>(t.cue_count);
}

void media3_cached_play(benchmark::State &state, Kind kind) {
    const bench::Track &t = track_of(state, kind);
    const bench::Segments &s = segments(t, kind);
    HostList host;
    size_t i = 0;
    int64_t from = 1, until = 0;
    for (auto _ : state) {
        const int32_t now = frame(t, i++);
        if (now < from || now >= until) {
            const int32_t k = s.find(now);
            const int32_t *list = s.list(k, &host.n);
            host.n = std::min<int32_t>(host.n, CUEMGR_MAX_ACTIVE);
            std::memcpy(host.items, list, static_cast<size_t>(host.n) * sizeof(int32_t));
            from = k < 0 ? INT64_MIN : s.starts[static_cast<size_t>(k)];
            until = k < 0 ? (s.starts.empty() ? INT64_MAX : s.starts[0]) : s.end_of(k);
        }
        host.seen += host.n;
        benchmark::DoNotOptimize(host.items);
    }
    report(state, host);
}

[[maybe_unused]] const bool registered = [] {
    using bench::add_per_kind;
    using bench::kLookupKinds;
    add_per_kind("upper_bound_play", [](benchmark::State &s, Kind k) { upper_bound_play(s, k, frame); }, kLookupKinds);
    add_per_kind("cue_at_play", cue_at_play, kLookupKinds);
    add_per_kind("cue_at_hold_play", cue_at_hold_play, kLookupKinds);
    add_per_kind("media3_play", [](benchmark::State &s, Kind k) { media3(s, k, frame); }, kLookupKinds);
    add_per_kind("media3_cached_play", media3_cached_play, kLookupKinds);
    add_per_kind("active_read_play", [](benchmark::State &s, Kind k) { active_read(s, k, frame); }, kLookupKinds);
    add_per_kind("active_into_play", [](benchmark::State &s, Kind k) { active_into(s, k, frame); }, kLookupKinds);
    add_per_kind("active_hold_play", active_hold_play, kLookupKinds);
    add_per_kind("media3_random", [](benchmark::State &s, Kind k) { media3(s, k, query); }, kLookupKinds);
    add_per_kind("active_read_random", [](benchmark::State &s, Kind k) { active_read(s, k, query); }, kLookupKinds);
    add_per_kind("active_into_random", [](benchmark::State &s, Kind k) { active_into(s, k, query); }, kLookupKinds);
    return true;
}();

}  // namespace
