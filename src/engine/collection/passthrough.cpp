// The exported encoding-name forwarders and the download pass-through.
#include "data/tables.h"
#include "engine/tracks/state.h"

using namespace cuemgr;

extern "C" {

// Encoding names are read from the data tables, and downloads go to the one registered function,
// whose result is returned unchanged.
CUEMGR_API int32_t cuemgr_codepage_count(void) noexcept { return cuemgr_data_codepage_count(); }

CUEMGR_API const char *cuemgr_codepage(int32_t i) noexcept { return cuemgr_data_codepage(i); }

// Registering null makes later downloads fail with CUEMGR_BAD_STATE.
CUEMGR_API void cuemgr_set_download_fn(cuemgr_download_fn download, void *ctx) noexcept {
    g_download = download;
    g_download_ctx = ctx;
}

CUEMGR_API int32_t cuemgr_download(void *first, void *second, void *third) noexcept {
    clear_error();
    if (g_download == nullptr) return fail(CUEMGR_BAD_STATE, "no download backend");
    // A null `first` is not refused but handed on to the registered function.
    if (second == nullptr || third == nullptr) return CUEMGR_BAD_STATE;
    return g_download(g_download_ctx, first, second, third);
}

}  // extern "C"
