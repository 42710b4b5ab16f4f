// The language detector the tool registers with the library: CLD2, trusted answers only, or
// the container's language tag for a track CLD2 cannot vote on.
#pragma once
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tool {

// The context registered with detect_language.
struct DetectorContext {
    // While not empty every text votes for it: the tool sets it to run a second detection over
    // a track whose first one found nothing.
    std::string tag;
    // CLD2's answers worked out ahead for texts the library is about to show (null for no
    // trusted answer). The keys point into the caller's texts, which must outlive them.
    std::unordered_map<std::string_view, const char *> ahead;
};

// CLD2's trusted answer for one text, or null.
const char *cld2_language(std::string_view text);

// A cuemgr_detect_fn over a DetectorContext (or null for CLD2 alone): the tag when one is set,
// else CLD2's answer worked out ahead for this text, else the one CLD2 gives now: the language
// code it finds, or null when it does not know or does not trust its answer, so that only
// reliable lines cast a vote.
const char *detect_language(void *ctx, const char *text);

// Works out CLD2's answers for `texts` on several threads into `ctx.ahead`, replacing what it
// held. CLD2 keeps no state between calls, and a long track's detection is most of its load.
void detect_ahead(DetectorContext &ctx, const std::vector<std::string_view> &texts);

}  // namespace tool
