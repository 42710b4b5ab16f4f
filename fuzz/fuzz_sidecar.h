// The checks every sidecar reader harness makes: whatever the bytes, the reader returns cues
// that start no later than they end, within 0..INT32_MAX, with lines of well-formed UTF-8
// without NUL bytes; and it reads the same cues whether the lines end in LF or CR LF. The
// bytes also go through the tool's decoder as a file's do (byte order marks, UTF-8 repair, a
// named encoding or the ranked guess with uchardet, iconv and CLD2), which must give valid
// UTF-8 the reader reads.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "host/detector.h"
#include "host/language_tags.h"
#include "read/encoding_guess.h"
#include "read/sidecar.h"
#include "read/text_encoding.h"

// The detector ranks the readings of a legacy text, as in the tool.
inline const bool kLanguageHooks = (tool::set_language_hooks({tool::cld2_verdict, tool::language_from_tag}), true);

inline void check_cues(const tool::CueList &cues) {
    for (const tool::Cue &cue : cues) {
        REQUIRE(cue.start_ms >= 0);
        REQUIRE(cue.start_ms <= cue.end_ms);
        REQUIRE(cue.line_count != 0);
        for (std::string_view view : cues.lines(cue)) {
            const std::string line(view);
            REQUIRE(line.find('\0') == std::string::npos);
            REQUIRE(is_valid_utf8(line.c_str()));
        }
    }
}

inline bool same_cues(const tool::CueList &a, const tool::CueList &b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        const std::span<const std::string_view> la = a.lines(a[i]);
        const std::span<const std::string_view> lb = b.lines(b[i]);
        if (a[i].start_ms != b[i].start_ms || a[i].end_ms != b[i].end_ms ||
            !std::equal(la.begin(), la.end(), lb.begin(), lb.end())) {
            return false;
        }
    }
    return true;
}

// Runs `read` on an exact-length copy of the input, so that AddressSanitizer sees a read past
// its end, checks the cues, and when the input has no CR reads it again with CR LF endings.
template <typename Read, typename Looks>
void fuzz_reader(const uint8_t *data, size_t size, Read read, Looks looks) {
    const std::vector<char> exact(data, data + size);
    const std::string_view text(exact.data(), exact.size());
    (void)looks(text);
    const tool::CueList cues = read(text);
    check_cues(cues);
    {
        // Mostly an encoding named as with --encoding, which costs one conversion; one input
        // in sixteen is guessed, which tries every code page and asks CLD2 about each reading.
        static const char *const kNamed[] = {"",           "UTF-8",     "UTF-16LE",    "UTF-16BE",
                                             "UTF-32LE",   "UTF-32BE",  "WINDOWS-1252", "WINDOWS-1255",
                                             "WINDOWS-1258", "SHIFT_JIS", "ISO-2022-JP", "GBK",
                                             "BIG5",       "EUC-KR",    "KOI8-R",      "ISO-8859-6"};
        const char *named = kNamed[size > 0 ? data[size - 1] % 16 : 0];
        const tool::DecodedText decoded = tool::decode_text(std::string(text), named);
        REQUIRE(tool::valid_utf8(decoded.text));
        const std::vector<char> exact_decoded(decoded.text.begin(), decoded.text.end());
        check_cues(read(std::string_view(exact_decoded.data(), exact_decoded.size())));
    }
    if (text.find('\r') != std::string_view::npos) {
        return;
    }
    std::string crlf;
    crlf.reserve(size + size / 8);
    for (char c : text) {
        if (c == '\n') {
            crlf += '\r';
        }
        crlf += c;
    }
    const std::vector<char> exact_crlf(crlf.begin(), crlf.end());
    REQUIRE(same_cues(cues, read(std::string_view(exact_crlf.data(), exact_crlf.size()))));
}
