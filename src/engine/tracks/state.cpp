// Every process-wide static with its value at load. None has a destructor, so the library
// runs nothing at exit; the track slots are built at load inside storage that is never
// destroyed.
#include <type_traits>

#include "engine/tracks/state.h"

namespace cuemgr {

TrackTable g_h;
static_assert(std::is_trivially_destructible_v<TrackTable>);
std::array<uint32_t, kMaxTracks> g_slot_releases{};

std::array<int32_t, kMaxCollection> g_coll{};
int32_t g_coll_n = 0;
int32_t g_primary = -1;
int32_t g_secondary = -1;

std::array<char *, kMaxWarnings> g_warn{};
int32_t g_warn_n = 0;

std::array<char *, kMaxCleanParts> g_clean_parts{};
int32_t g_clean_n = 0;

std::array<int32_t, kMaxActive> g_active{};
int32_t g_active_n = 0;

char *g_json = nullptr;

TrackHandle *g_sort_h = nullptr;

cuemgr_detect_fn g_detect = nullptr;
void *g_detect_ctx = nullptr;
cuemgr_translate_fn g_translate = nullptr;
void *g_translate_ctx = nullptr;
cuemgr_download_fn g_download = nullptr;
void *g_download_ctx = nullptr;

double g_bilingual_threshold = 0.7;

}  // namespace cuemgr
