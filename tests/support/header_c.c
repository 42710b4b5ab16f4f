/* Compiles the public header in a strict C or C++ mode (C89 up to C++20, chosen by the build)
 * and makes calls through it. Written in the common subset of C89 and C++98. */
#include <cuemgr/cuemgr.h>
#include <stdio.h>

static const char *no_translation(void *ctx, const char *english_name) {
    (void)ctx;
    (void)english_name;
    return NULL;
}

int main(void) {
    int32_t out = 0;
    cuemgr_translate_fn translate = no_translation;
    if (cuemgr_stable_hash_utf8("abc", &out) != CUEMGR_OK || out != 1099313834) {
        fprintf(stderr, "unexpected hash %d\n", (int)out);
        return 1;
    }
    cuemgr_set_translator(translate, NULL);
    cuemgr_set_translator(NULL, NULL);
    return cuemgr_codepage_count() == CUEMGR_CODEPAGE_COUNT ? 0 : 1;
}
