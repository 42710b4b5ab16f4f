// The constant reference tables: encoding names and language codes with English names.
#pragma once
#include <cstdint>

namespace cuemgr {

int32_t cuemgr_data_codepage_count() noexcept;
// The encoding name at position i (0..139), or null.
const char *cuemgr_data_codepage(int32_t i) noexcept;
// The English name of a language code (short or three-letter, ASCII case ignored), or null.
const char *cuemgr_data_lang_name(const char *code) noexcept;

}  // namespace cuemgr
