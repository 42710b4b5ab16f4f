/* Calls into the library from an exit handler that runs after everything the library could
 * have registered for exit: the handler is registered first and the library loaded after it,
 * and exit runs handlers in reverse order. The library keeps no exit-time work (its state is
 * never destroyed), so a host thread that is still inside it while another thread exits, or a
 * call made this late, finds the state as it was.
 *   calls_after_exit <path of libcuemgr.so> */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cuemgr/cuemgr.h>

static int32_t (*create_fn)(const char *, int32_t, int32_t, int32_t, int32_t, const char *);
static int32_t (*add_cue_fn)(int32_t, int32_t, int32_t);
static int32_t (*add_cue_line_fn)(int32_t, int32_t, const char *);
static int32_t (*finalize_fn)(int32_t);
static int32_t (*cue_at_fn)(int32_t, int32_t);
static const char *(*cue_line_fn)(int32_t, int32_t, int32_t);
static const char *(*file_hash_fn)(int32_t);
static int32_t (*destroy_fn)(int32_t);
static void (*clear_fn)(void);
static int32_t track = -1;
static char hash_before[32];

static void fail(const char *what) {
    fprintf(stderr, "after exit started: %s\n", what);
    _exit(1);
}

static void after_the_library(void) {
    const char *line = cue_line_fn(track, 0, 0);
    if (line == NULL || strcmp(line, "still here") != 0) fail("the cue line is gone");
    if (strcmp(file_hash_fn(track), hash_before) != 0) fail("the file hash changed");
    if (cue_at_fn(track, 500) != 0) fail("the lookup no longer finds the cue");
    if (destroy_fn(track) != 0) fail("the track could not be destroyed");
    if (cue_line_fn(track, 0, 0) != NULL) fail("the destroyed track still has its line");
    track = create_fn("late.mkv", 0, 0, 0, 0, ".srt");
    if (track < 0 || add_cue_fn(track, 0, 10) != 0 || add_cue_line_fn(track, 0, "late") != 0) fail("no new track");
    clear_fn();
}

#define LOAD(var, name)                                                 \
    do {                                                                \
        *(void **)(&var) = dlsym(lib, name);                            \
        if (var == NULL) {                                              \
            fprintf(stderr, "%s is missing: %s\n", name, dlerror());    \
            return 1;                                                   \
        }                                                               \
    } while (0)

int main(int argc, char **argv) {
    void *lib;
    if (argc != 2) {
        fprintf(stderr, "usage: calls_after_exit <libcuemgr.so>\n");
        return 2;
    }
    if (atexit(after_the_library) != 0) return 1;
    lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (lib == NULL) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    LOAD(create_fn, "cuemgr_create");
    LOAD(add_cue_fn, "cuemgr_add_cue");
    LOAD(add_cue_line_fn, "cuemgr_add_cue_line");
    LOAD(finalize_fn, "cuemgr_finalize");
    LOAD(cue_at_fn, "cuemgr_cue_at");
    LOAD(cue_line_fn, "cuemgr_cue_line");
    LOAD(file_hash_fn, "cuemgr_file_hash");
    LOAD(destroy_fn, "cuemgr_destroy");
    LOAD(clear_fn, "cuemgr_clear");
    track = create_fn("movie.mkv", 0, 0, 0, 0, NULL);
    if (track < 0 || add_cue_fn(track, 0, 1000) != 0 || add_cue_line_fn(track, 0, "still here") != 0 ||
        finalize_fn(track) != 0) {
        fprintf(stderr, "could not build the track\n");
        return 1;
    }
    strncpy(hash_before, file_hash_fn(track), sizeof hash_before - 1);
    return 0;  /* exit runs the handler */
}
