// When each element of a TTML tree shows, on the document's clock. Begin, end and dur are
// relative to the element's sync base: its parent's begin, or in a timeContainer="seq" the end
// of the sibling before it. Both end and dur: the earlier end. An element shows only while its
// parent does (time containment). With neither, it lasts as long as its parent; in a sequence,
// as long as its timed content does (untimed text there lasts no time).
#pragma once
#include <cstdint>

#include "read/ttml_tree.h"

namespace tool {

// Resolves the times in place: afterwards each node's `begin` and `end` are when it shows (ms,
// clipped to its ancestors'; `end` +infinity when nothing ends it) and its `last_child` is its
// last descendant (itself when it has none). Returns the latest time the document states, -1
// when it states none.
double resolve_ttml_times(TtmlTree &tree);

// A resolved node's times in whole milliseconds. An end that nothing states is the document's
// last stated time, or kTtmlIndefinite for what begins at or after it.
int32_t ttml_begin_ms(const TtmlNode &n);
int32_t ttml_end_ms(const TtmlNode &n, double last_stated);

}  // namespace tool
