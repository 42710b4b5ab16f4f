// When each element of a TTML tree shows, on the document's clock. Begin, end and dur are
// relative to the element's sync base: its parent's begin, or in a timeContainer="seq" the end
// of the sibling before it. Both end and dur: the earlier end. An element shows only while its
// parent does (time containment). With neither, it lasts as long as its parent; in a sequence,
// as long as its timed content does (untimed text there lasts no time).
#pragma once
#include <cstdint>
#include <vector>

#include "read/ttml_tree.h"

namespace tool {

struct TtmlTimes {
    std::vector<double> begin;   // ms, clipped to the ancestors'
    std::vector<double> end;     // ms, clipped; +infinity when nothing ends it
    std::vector<int32_t> last;   // each node's last descendant (itself when it has none)
    double last_stated = -1;     // the latest time the document states, -1 when it states none

    // A node's times in whole milliseconds. An end that nothing states is the document's last
    // stated time, or kTtmlIndefinite for what begins at or after it.
    int32_t begin_ms(size_t node) const;
    int32_t end_ms(size_t node) const;
};

TtmlTimes resolve_ttml_times(const TtmlTree &tree);

}  // namespace tool
