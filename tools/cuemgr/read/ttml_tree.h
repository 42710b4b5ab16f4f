// A TTML document's content as a small tree, read once from pugixml's DOM: the body and its divisions,
// paragraphs, spans, line breaks and text, with the times as the elements write them. What
// shows no text is left out as it is read: the head (but for the styles' ruby roles), regions,
// metadata, animation, ruby text, elements of other namespaces with everything inside them, and
// an element whose time expression is invalid, with its content.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tool {

enum class TtmlKind : uint8_t { body, div, p, span, br, text };

struct TtmlNode {
    int32_t first_child = -1;
    int32_t last_child = -1;      // once the times are resolved: the last descendant
    int32_t next = -1;            // the next sibling
    TtmlKind kind = TtmlKind::text;
    bool seq = false;             // timeContainer="seq": children run one after the other
    bool preserve = false;        // xml:space="preserve" holds for its text
    bool image = false;           // shows a picture (smpte:backgroundImage, or an <image> inside)
    double begin = NAN;           // begin, end and dur as written, in ms; NaN when absent (once
    double end = NAN;             // the times are resolved: when the element shows)
    double dur = NAN;
    uint32_t text = 0;            // a text node's characters, in TtmlTree::text
    uint32_t text_size = 0;
};

struct TtmlTree {
    std::vector<TtmlNode> nodes;  // document order; the body, when there is one, is nodes[0]
    std::string text;             // the document as parsed in place: the text nodes' characters are in it
    std::string root_language;    // xml:lang of <tt>
    std::string content_language; // the one xml:lang the content names, "" for none or several
    std::string error;            // why the document was refused, "" when it was read
};

// Parses a UTF-8 document (no byte order mark). No DTD is read, no external entity and no
// entity of the internal subset (a reference to one refuses the document): the text is never
// longer than the document. Elements nest at most kTtmlMaxDepth deep.
TtmlTree parse_ttml_tree(std::string_view text);

constexpr size_t kTtmlMaxDepth = 256;

}  // namespace tool
