// Process-wide malloc replacement forwarding to glibc's own allocator entry points.
#include "alloc_fail.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include <malloc.h>

extern "C" {
// These glibc symbols reach the allocator directly, so the replacements below can forward to it
// without calling themselves.
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);
void *__libc_memalign(size_t, size_t);
}

namespace {
// Zero means disarmed; otherwise the number of allocations up to and including the one that fails.
// After fail_nth(3) two calls take it to 2 and 1, and the third finds 1 and fails.
std::atomic<long> g_countdown{0};
std::atomic<bool> g_repeat{false};
std::atomic<bool> g_fired{false};
std::atomic<long> g_count{0};
std::atomic<long> g_live{0};
std::atomic<long> g_bytes{0};
std::atomic<long> g_peak{0};

// A failed exchange reloads `peak`, so the loop ends once this value is stored or another thread
// has stored one at least as high.
void raise_peak(long now) {
    long peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

// Charges the usable size, not the requested one, because a later free has only the pointer to
// work out what to subtract.
void took(void *p) {
    g_live.fetch_add(1, std::memory_order_relaxed);
    const long now = g_bytes.fetch_add(static_cast<long>(malloc_usable_size(p)), std::memory_order_relaxed) +
                     static_cast<long>(malloc_usable_size(p));
    raise_peak(now);
}

void gave_bytes(long n) { g_bytes.fetch_sub(n, std::memory_order_relaxed); }

// Must run before the block is released, since the size is read from the block itself.
void gave(void *p) {
    g_live.fetch_sub(1, std::memory_order_relaxed);
    g_bytes.fetch_sub(static_cast<long>(malloc_usable_size(p)), std::memory_order_relaxed);
}

// True when this allocation must fail.
bool should_fail() {
    g_count.fetch_add(1, std::memory_order_relaxed);
    long c = g_countdown.load(std::memory_order_relaxed);
    if (c <= 0) return false;
    if (c == 1) {
        // With repeat the countdown stays at 1, so every later allocation fails as well.
        if (!g_repeat.load(std::memory_order_relaxed)) g_countdown.store(0);
        g_fired.store(true);
        errno = ENOMEM;
        return true;
    }
    g_countdown.store(c - 1);
    return false;
}
}  // namespace

namespace alloc_fail {
void fail_nth(long n, bool repeat) {
    g_fired = false;
    g_repeat = repeat;
    // Set last, so the flags are already in place when an allocation sees the countdown armed.
    g_countdown = n;
}
void disarm() { g_countdown = 0; g_repeat = false; }
bool fired() { return g_fired; }
long count() { return g_count; }
void reset_count() { g_count = 0; }
long live_blocks() { return g_live; }
long live_bytes() { return g_bytes; }
long peak_bytes() { return g_peak; }
// Restarts from the bytes live now, not from zero, since those blocks still count.
void reset_peak() { g_peak = g_bytes.load(); }
}  // namespace alloc_fail

// The replacements must be visible to the dynamic linker so that the library's own calls bind
// to them; the build hides symbols by default, and only some standard libraries' headers
// declare these functions with default visibility.
#define ALLOC_FAIL_EXPORT __attribute__((visibility("default")))

extern "C" {
ALLOC_FAIL_EXPORT void *malloc(size_t size) {
    if (should_fail()) return nullptr;
    void *p = __libc_malloc(size);
    if (p) took(p);
    return p;
}
ALLOC_FAIL_EXPORT void *calloc(size_t n, size_t size) {
    if (should_fail()) return nullptr;
    void *p = __libc_calloc(n, size);
    if (p) took(p);
    return p;
}
ALLOC_FAIL_EXPORT void *realloc(void *old, size_t size) {
    // malloc does the counting here, so the call uses up one step of the countdown, not two.
    if (old == nullptr) return malloc(size);
    if (size == 0) {
        free(old);
        return nullptr;
    }
    // On failure the old block stays valid and stays counted, as realloc promises its caller.
    if (should_fail()) return nullptr;
    // Read now, because after the call the old block may be gone.
    const long before = static_cast<long>(malloc_usable_size(old));
    void *p = __libc_realloc(old, size);
    if (p) {
        // A block that moved was copied: both were live at once, which the peak must show.
        if (p != old) raise_peak(g_bytes.load(std::memory_order_relaxed) + static_cast<long>(malloc_usable_size(p)));
        gave_bytes(before);
        g_live.fetch_sub(1, std::memory_order_relaxed);
        took(p);
    }
    return p;
}
ALLOC_FAIL_EXPORT void free(void *p) {
    if (p == nullptr) return;
    gave(p);
    __libc_free(p);
}
ALLOC_FAIL_EXPORT void *memalign(size_t align, size_t size) {
    if (should_fail()) return nullptr;
    void *p = __libc_memalign(align, size);
    if (p) took(p);
    return p;
}
ALLOC_FAIL_EXPORT void *aligned_alloc(size_t align, size_t size) { return memalign(align, size); }
ALLOC_FAIL_EXPORT int posix_memalign(void **out, size_t align, size_t size) {
    void *p = memalign(align, size);
    // The error goes back as the return value, and `*out` is left unwritten.
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}
}
