/* A host program built against the installed library only. */
#include <cuemgr/cuemgr.h>
#include <stdio.h>
#include <string.h>

/* Builds and finalizes a one-cue track, then looks the cue up by time; exit codes 1 to 5 tell
   which check failed. */
int main(void) {
    int32_t id = cuemgr_create("movie.mkv", 0, 0, 0, 0, "srt");
    if (id != 0) return 1;
    int32_t cue = cuemgr_add_cue(id, 1000, 2000);
    if (cuemgr_add_cue_line(id, cue, "Hello") != CUEMGR_OK) return 2;
    if (cuemgr_finalize(id) != CUEMGR_OK) return 3;
    /* 1500 falls inside the cue's 1000 to 2000 span. */
    if (cuemgr_cue_at(id, 1500) != cue) return 4;
    printf("%s\n", cuemgr_file_hash(id));
    cuemgr_clear();
    return strcmp(cuemgr_last_error(), "") == 0 ? 0 : 5;
}
