// The harnesses' one assertion: a failed check prints itself and aborts, which libFuzzer
// records as a crash with the input that caused it.
#pragma once
#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void fuzz_fault(const char *what, int line) {
    std::fprintf(stderr, "check failed at line %d: %s\n", line, what);
    std::abort();
}

#define REQUIRE(cond) ((cond) ? (void)0 : fuzz_fault(#cond, __LINE__))

#include <cstddef>
#include <cstring>

// Whether `s` (NUL-terminated) is well-formed UTF-8, by the table of well-formed sequences.
inline bool is_valid_utf8(const char *s) {
    const auto *p = reinterpret_cast<const unsigned char *>(s);
    while (*p != 0) {
        const unsigned b = *p;
        size_t extra;
        unsigned lo = 0x80, hi = 0xBF;
        if (b <= 0x7F) extra = 0;
        else if (b >= 0xC2 && b <= 0xDF) extra = 1;
        else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else return false;
        ++p;
        for (size_t k = 0; k < extra; ++k, ++p) {
            if (*p < lo || *p > hi) return false;
            lo = 0x80;
            hi = 0xBF;
        }
    }
    return true;
}
