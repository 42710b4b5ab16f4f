// A small seeded random generator for tests and benchmarks: splitmix64, fast and the same on
// every platform (unlike the std distributions), so a seed reproduces a case anywhere.
#pragma once
#include <cstdint>
#include <vector>

struct Rng {
    uint64_t s;
    uint64_t next() {
        uint64_t z = (s += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // Uniform in [lo, hi], both included, computed in 64 bits.
    int32_t range(int64_t lo, int64_t hi) {
        const uint64_t span = static_cast<uint64_t>(hi - lo) + 1;
        return static_cast<int32_t>(lo + static_cast<int64_t>(next() % span));
    }
    // Uniform in [0, 1), from the top 24 bits.
    float uniform() { return static_cast<float>(next() >> 40) / static_cast<float>(1ull << 24); }
    // True with the given chance in percent.
    bool chance(int percent) { return static_cast<int>(next() % 100) < percent; }
    // One element of a non-empty vector.
    template <class T> const T &pick(const std::vector<T> &v) { return v[next() % v.size()]; }
};
