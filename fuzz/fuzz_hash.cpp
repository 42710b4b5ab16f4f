// Strict UTF-8 decoding and the stable hash against a plain reference written here from the
// table of well-formed byte sequences, and chained feeding against one feed of the whole.
//
// Input: the first byte gives the number of split points (0..7), the next bytes their
// positions; the rest, up to the first NUL, is the text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>
#include <algorithm>

#include "cuemgr/cuemgr.h"
#include "fuzz_check.h"
#include "stable/stable_hash.h"

namespace {


// The UTF-16 units of `s`, or nothing when it is not well-formed UTF-8. Each lead byte admits
// a fixed range for its first continuation byte, which excludes overlong forms, surrogates and
// values above U+10FFFF without computing the code point first.
std::optional<std::vector<uint16_t>> reference_decode(const std::string &s) {
    std::vector<uint16_t> out;
    size_t i = 0;
    auto in = [&](size_t k, unsigned lo, unsigned hi) {
        if (k >= s.size()) return false;
        const unsigned b = static_cast<unsigned char>(s[k]);
        return b >= lo && b <= hi;
    };
    while (i < s.size()) {
        const unsigned b0 = static_cast<unsigned char>(s[i]);
        uint32_t cp;
        if (b0 <= 0x7F) {
            cp = b0;
            i += 1;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            if (!in(i + 1, 0x80, 0xBF)) return std::nullopt;
            cp = ((b0 & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
            i += 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            const unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;
            if (!in(i + 1, lo, hi) || !in(i + 2, 0x80, 0xBF)) return std::nullopt;
            cp = ((b0 & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
            i += 3;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            const unsigned lo = b0 == 0xF0 ? 0x90 : 0x80, hi = b0 == 0xF4 ? 0x8F : 0xBF;
            if (!in(i + 1, lo, hi) || !in(i + 2, 0x80, 0xBF) || !in(i + 3, 0x80, 0xBF))
                return std::nullopt;
            cp = ((b0 & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) |
                 (s[i + 3] & 0x3Fu);
            i += 4;
        } else {
            return std::nullopt;
        }
        if (cp >= 0x10000) {
            out.push_back(static_cast<uint16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<uint16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<uint16_t>(cp));
        }
    }
    return out;
}

// The legacy two-lane string hash over UTF-16 units, made non-negative.
int32_t reference_hash(const std::vector<uint16_t> &u) {
    uint32_t h1 = 5381, h2 = 5381;
    for (size_t i = 0; i < u.size(); i += 2) {
        h1 = ((h1 << 5) + h1) ^ u[i];
        if (i + 1 < u.size()) h2 = ((h2 << 5) + h2) ^ u[i + 1];
    }
    const uint32_t r = h1 + h2 * 1566083941u;
    if (r == 0x80000000u) return 0;
    return static_cast<int32_t>(r & 0x80000000u ? 0u - r : r);
}

void check_decoder(const std::string &text, const std::optional<std::vector<uint16_t>> &ref) {
    size_t count = 12345;
    const int rc = cuemgr::utf8_to_utf16(text.c_str(), nullptr, 0, &count);
    if (!ref) {
        REQUIRE(rc == -1);
        REQUIRE(count == 12345);
        int32_t out = 77;
        REQUIRE(cuemgr_stable_hash_utf8(text.c_str(), &out) == CUEMGR_BAD_STATE);
        REQUIRE(out == 77);
        return;
    }
    REQUIRE(rc == 0);
    REQUIRE(count == ref->size());
    std::vector<uint16_t> units(count + 1, 0xABCD);
    size_t written = 0;
    REQUIRE(cuemgr::utf8_to_utf16(text.c_str(), units.data(), count, &written) == 0);
    REQUIRE(written == count);
    REQUIRE(std::equal(ref->begin(), ref->end(), units.begin()));
    REQUIRE(units[count] == 0xABCD);  // nothing written past the units
    if (count > 0) {
        REQUIRE(cuemgr::utf8_to_utf16(text.c_str(), units.data(), count - 1, nullptr) == -3);
    }
    int32_t out = -1;
    REQUIRE(cuemgr_stable_hash_utf8(text.c_str(), &out) == CUEMGR_OK);
    REQUIRE(out == reference_hash(*ref));
    REQUIRE(cuemgr_stable_hash_utf8(text.c_str(), nullptr) == CUEMGR_BAD_STATE);
}

// Feeds the pieces one after another. A piece that is not valid fails and leaves the state as
// it was, so the state must end as one feed of the valid pieces joined.
void check_chained(const std::vector<std::string> &pieces) {
    cuemgr::HashState state;
    cuemgr::cuemgr_hash_state_init(&state);
    std::string valid_joined;
    for (const std::string &piece : pieces) {
        const auto ref = reference_decode(piece);
        const cuemgr::HashState before = state;
        const int rc = cuemgr::cuemgr_hash_feed_utf8(&state, piece.c_str());
        if (ref) {
            REQUIRE(rc == 0);
            valid_joined += piece;
        } else {
            REQUIRE(rc == -1);
            REQUIRE(std::memcmp(&before, &state, sizeof state) == 0);
        }
    }
    const auto joined = reference_decode(valid_joined);
    REQUIRE(joined.has_value());
    const int32_t chained = cuemgr::cuemgr_hash_state_finish(&state);
    REQUIRE(chained == reference_hash(*joined));
    REQUIRE(chained >= 0);
    int32_t whole = -1;
    REQUIRE(cuemgr::cuemgr_stable_hash_utf8_impl(valid_joined.c_str(), &whole) == 0);
    REQUIRE(chained == whole);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const size_t splits = data[0] % 8u;
    if (size < 1 + splits) return 0;
    const char *raw = reinterpret_cast<const char *>(data + 1 + splits);
    const std::string text(raw, strnlen(raw, size - 1 - splits));

    const auto ref = reference_decode(text);
    check_decoder(text, ref);

    std::vector<size_t> cuts;
    for (size_t k = 0; k < splits; ++k) cuts.push_back(data[1 + k] * (text.size() + 1) / 256);
    std::sort(cuts.begin(), cuts.end());
    std::vector<std::string> pieces;
    size_t from = 0;
    for (size_t cut : cuts) {
        pieces.push_back(text.substr(from, cut - from));
        from = cut;
    }
    pieces.push_back(text.substr(from));
    check_chained(pieces);
    return 0;
}
