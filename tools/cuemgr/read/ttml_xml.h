// The XML layer under the TTML reader: pugixml parses the document in place, in a copy the
// caller owns, with no DTD, no external entity and no entity of the document's own (pugixml
// reads none of these). What pugixml lets pass and XML does not is refused here: bytes that
// are not UTF-8 or are control characters, text around the root element, a second root, and
// references to entities nothing defines. Character references and the five predefined
// entities are decoded by `decode`, in place, on the strings the reader uses.
#pragma once
#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace tool {

// "WHAT (line L, column C): " for the byte at `offset` of `text`; lines and columns count
// from 1, columns in characters.
std::string xml_position(std::string_view text, size_t offset, const char *what);

class TtmlXml {
public:
    // Parses `buffer`, a copy of `original` that the parse changes and the strings of the
    // document then point into (it must outlive them and not move). Returns "" or the reason
    // the document is not well-formed, with its line and column.
    std::string load(std::string &buffer, std::string_view original);

    pugi::xml_node root() const { return root_; }

    // Where the element starts (its '<'), for messages.
    size_t offset_of(pugi::xml_node element) const;

    // Decodes the references in a text's or attribute value's `size` characters at `s` (a
    // string of the buffer) in place and sets `size` to the decoded length. A reference to an
    // entity the document's own DTD declares refuses the document (those are not expanded), one
    // nothing declares is an error, unless the document names an external DTD, which is never
    // read: then the reference is left out, as a parser that does not read it must. Returns ""
    // or the reason, with the reference's line and column.
    std::string decode(char *s, size_t &size) const;

private:
    void read_doctype(std::string_view doctype);

    pugi::xml_document doc_;
    pugi::xml_node root_;
    std::string_view original_;
    const char *buffer_ = nullptr;
    bool external_dtd_ = false;
    std::vector<std::string_view> own_entities_;  // the names the internal subset declares
};

}  // namespace tool
