/* Compiles the public header as strict C11 and makes one call through it. */
#include <cuemgr/cuemgr.h>
#include <stdio.h>

int main(void) {
    int32_t out = 0;
    if (cuemgr_stable_hash_utf8("abc", &out) != CUEMGR_OK || out != 1099313834) {
        fprintf(stderr, "unexpected hash %d\n", (int)out);
        return 1;
    }
    return cuemgr_codepage_count() == CUEMGR_CODEPAGE_COUNT ? 0 : 1;
}
