// Allocation-failure seam for tests. The test executable defines malloc, calloc, realloc and
// free itself, so every allocation of the process, those made inside libcuemgr.so and yyjson
// included, passes through here. Armed with a countdown, the n-th allocation from now fails.
#pragma once
#include <cstddef>

namespace alloc_fail {

// The next `n - 1` allocations succeed and the n-th fails (n >= 1); with `repeat` every later
// one fails too. n = 0 disarms.
void fail_nth(long n, bool repeat = false);
void disarm();
// Whether an injected failure happened since the last fail_nth().
bool fired();
// Allocations made since the last reset_count().
long count();
void reset_count();
// Blocks currently live (allocated and not yet freed), over the whole process.
long live_blocks();
// Bytes currently live (as the allocator sizes the blocks), and the most live at any moment
// since the last reset_peak().
long live_bytes();
long peak_bytes();
void reset_peak();

// Runs a scenario with no failure armed and then with the n-th allocation failing, for
// n = 1, 2, ... until a run completes without reaching the armed failure. `setup` runs before
// each pass with no failure armed; `check(n, fired)` runs after each pass with the seam
// disarmed. With `repeat`, every allocation from the n-th on fails. Returns the number of
// allocation points exercised.
template <class Setup, class Run, class Check>
long sweep(Setup setup, Run run, Check check, bool repeat = false) {
    long n = 1;
    for (;; ++n) {
        setup();
        fail_nth(n, repeat);
        run();
        bool hit = fired();
        disarm();
        check(n, hit);
        if (!hit) return n - 1;
    }
}

}  // namespace alloc_fail
