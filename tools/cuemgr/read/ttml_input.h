// TTML as the tool meets it: a file of its own, or a container's stream of TTML documents (MP4
// `stpp`, which FFmpeg hands over as a data stream of packets, one document each).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "read/fnv1a.h"
#include "read/reader.h"

namespace tool {

// Reads a TTML file's bytes. The encoding: a byte order mark, else UTF-16 or UTF-32 told by
// the zero bytes around the opening '<', else valid UTF-8, else --encoding's (`encoding`),
// else the one the XML declaration names, else the tool's guess. Throws InputError with the
// document's line and column when it is not well-formed XML or not TTML.
MediaFile read_ttml_file(const std::string &path, std::string_view bytes, std::shared_ptr<const void> owner,
                         const std::string &encoding);

// The documents of one `stpp` stream, packet by packet. Their times are on the track's clock
// (as ISO/IEC 14496-30 has them), each document shown only during its packet; a document whose
// every cue ends before its packet begins is read on the packet's own clock instead (times
// counted from the packet's start, as some packagers write them). A packet that is not a
// readable document is skipped, as a broken packet of any stream is.
class TtmlPackets {
public:
    // `duration_ms` 0: the packet lasts as long as its document says.
    void add(std::string_view bytes, int64_t start_ms, int64_t duration_ms);
    // The stream's cues; a cue cut by a packet's end and taken up by the next packet with the
    // same lines is one cue. The document's language is the stream's when its tag names none.
    void finish(Stream &s);

private:
    struct Held {
        int64_t start, end;
        std::vector<std::string> lines;
    };
    std::vector<Held> cues_;
    size_t packet_first_ = 0;  // the first cue the latest packet added or carried on
    bool text_ = false;
    std::string language_;
    uint32_t hash_ = kFnvBasis;
};

}  // namespace tool
