// FNV-1a, 32 bits: a fixed hash, so that a picture stream gets the same Index on every machine.
#pragma once
#include <cstddef>
#include <cstdint>

namespace tool {

constexpr uint32_t kFnvBasis = 2166136261u;

inline uint32_t fnv1a(uint32_t h, const uint8_t *p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
    return h;
}

}  // namespace tool
