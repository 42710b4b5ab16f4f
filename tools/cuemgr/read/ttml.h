// The tool's reader of TTML documents (TTML1/2, the DFXP drafts, SMPTE-TT and IMSC text and
// image profiles), on pugixml. A pure function from the document, decoded to UTF-8, to its cues:
// one cue per paragraph and per stretch of time in which its visible text stays the same,
// times resolved as TTML does (each element's begin and end on its parent's clock, an element
// shown only while its ancestors are). Unlike the line-based readers it can refuse a document:
// one that is not well-formed XML, or not TTML, or that grows beyond its bounds.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "read/reader.h"

namespace tool {

// The time an element lasts to when nothing ends it and it begins at or after the document's
// last stated time: the largest time a cue can have.
constexpr int32_t kTtmlIndefinite = INT32_MAX;

struct TtmlDocument {
    CueList cues;           // in document order: paragraph by paragraph, stretch by stretch
    bool pictures = false;  // the document shows only images: its cues have no lines
    std::string language;   // xml:lang of <tt>, or the one language its content names; "" for none
    std::string error;      // why the document was refused ("" when it was read), with its line and column
};

// Reads a UTF-8 document (a byte order mark is skipped; the XML declaration's encoding is not
// read: the text is UTF-8 by now). Never throws for bad content: a refused document has an
// error and no cues.
TtmlDocument read_ttml(std::string_view text);

// Whether the bytes (in any encoding: UTF-8, UTF-16 or UTF-32 with or without a byte order
// mark, or a code page that keeps ASCII) open an XML document whose root element is <tt>,
// with any prefix.
bool looks_like_ttml(std::string_view bytes);

// The encoding the XML declaration names (`<?xml version="1.0" encoding="ISO-8859-1"?>`),
// "" when it names none.
std::string xml_declared_encoding(std::string_view bytes);

}  // namespace tool
