#include "engine/tracks/errors.h"

#include <cstring>

namespace cuemgr {

std::array<char, 512> g_error{};

void clear_error() noexcept { g_error[0] = '\0'; }

int32_t fail(int32_t code, const char *message) noexcept {
    // Every message is a short constant of the library, far below the buffer size.
    const size_t len = std::strlen(message);
    std::memcpy(g_error.data(), message, len + 1);
    return code;
}

}  // namespace cuemgr
