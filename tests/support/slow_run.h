// Whether the tests run under valgrind or an emulator, where heavy cases take their lighter
// share.
#pragma once
#include <cstdlib>
#include <cstring>

inline bool slow_run() {
#ifdef CUEMGR_TEST_EMULATED
    return true;
#else
    const char *preload = std::getenv("LD_PRELOAD");
    return preload != nullptr && std::strstr(preload, "vgpreload") != nullptr;
#endif
}
