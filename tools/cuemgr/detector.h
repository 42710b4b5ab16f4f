// The language detector the tool registers with the library: CLD2, trusted answers only, or
// the container's language tag for a track CLD2 cannot vote on.
#pragma once
#include <string>

namespace tool {

// The context registered with detect_language. While `tag` is not empty every text votes for
// it: the tool sets it to run a second detection over a track whose first one found nothing.
struct DetectorContext {
    std::string tag;
};

// A cuemgr_detect_fn over a DetectorContext (or null for CLD2 alone): the tag when one is set,
// else the language code CLD2 finds for one plain text, or null when CLD2 does not know or does
// not trust its answer, so that only reliable lines cast a vote.
const char *detect_language(void *ctx, const char *text);

}  // namespace tool
