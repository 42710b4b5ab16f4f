// The language detector the tool registers with the library: CLD2, trusted answers only.
#pragma once

namespace tool {

// A cuemgr_detect_fn: the language code CLD2 finds for one plain text, or null when CLD2
// does not know or does not trust its answer, so that only reliable lines cast a vote.
const char *detect_language(void *ctx, const char *text);

}  // namespace tool
