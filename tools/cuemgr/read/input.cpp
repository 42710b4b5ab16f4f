#include "read/input.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>

#include "commands/cli.h"
#include "read/sidecar.h"
#include "read/text_encoding.h"
#include "read/ttml.h"
#include "read/ttml_input.h"

namespace fs = std::filesystem;

namespace tool {
namespace {

struct SidecarKind {
    Format format;
    const char *name;   // what scan shows as the reader
    const char *codec;  // the stream's codec, FFmpeg's name for the same format
    CueList (*read)(std::string_view);
    bool (*looks_like)(std::string_view);
};

constexpr SidecarKind kSidecars[] = {
    {Format::srt, "SubRip", "subrip", read_srt, looks_like_srt},
    {Format::vtt, "WebVTT", "webvtt", read_vtt, looks_like_vtt},
    {Format::ass, "ASS/SSA", "ass", read_ass, looks_like_ass},
};

const SidecarKind *kind_of(Format f) {
    for (const SidecarKind &k : kSidecars) {
        if (k.format == f) return &k;
    }
    return nullptr;
}

Format format_by_extension(const std::string &path) {
    const std::string ext = fs::path(path).extension().string();
    if (strcasecmp(ext.c_str(), ".srt") == 0) return Format::srt;
    if (strcasecmp(ext.c_str(), ".vtt") == 0) return Format::vtt;
    if (strcasecmp(ext.c_str(), ".ass") == 0 || strcasecmp(ext.c_str(), ".ssa") == 0) return Format::ass;
    for (const char *ttml : {".ttml", ".dfxp", ".xml"}) {
        if (strcasecmp(ext.c_str(), ttml) == 0) return Format::ttml;
    }
    return Format::automatic;
}

// At most `limit` bytes of the file, read in one piece; throws InputError when it cannot be read.
std::string read_bytes(const std::string &path, size_t limit) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw InputError(std::string("cannot open: ") + std::strerror(errno));
    const std::streamoff size = in.tellg();
    in.seekg(0);
    std::string bytes(std::min(static_cast<size_t>(std::max<std::streamoff>(size, 0)), limit), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (in.bad()) throw InputError(std::string("read error: ") + std::strerror(errno));
    return bytes;
}

// A whole file's bytes, read into a block that is not zeroed first (a large file is then read
// once, with no pass to clear the buffer). The file is read rather than mapped: a mapping of a
// file that another program shortens meanwhile ends the process with SIGBUS.
struct FileBytes {
    std::unique_ptr<char[]> data;
    size_t size = 0;
};

std::string_view whole_file(const std::string &path, std::shared_ptr<const void> &owner) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
            static_cast<uintmax_t>(st.st_size) <= std::numeric_limits<size_t>::max() / 2) {
            auto bytes = std::make_shared<FileBytes>();
            const size_t want = static_cast<size_t>(st.st_size);
            try {
                bytes->data.reset(new char[want]);
            } catch (...) {
                close(fd);
                throw;
            }
            while (bytes->size < want) {
                const ssize_t n = read(fd, bytes->data.get() + bytes->size, want - bytes->size);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    const int err = errno;
                    close(fd);
                    throw InputError(std::string("read error: ") + std::strerror(err));
                }
                if (n == 0) break;  // the file was shortened meanwhile: what was there is read
                bytes->size += static_cast<size_t>(n);
            }
            close(fd);
            const std::string_view view(bytes->data.get(), bytes->size);
            owner = std::move(bytes);
            return view;
        }
        close(fd);
    }
    auto bytes = std::make_shared<const std::string>(read_bytes(path, std::numeric_limits<size_t>::max()));
    const std::string_view view = *bytes;
    owner = std::move(bytes);
    return view;
}

bool blank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

size_t control_bytes(std::string_view text) {
    size_t controls = 0;
    for (unsigned char c : text.substr(0, 4096)) {
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\f' && c != '\r') || c == 0x7F) ++controls;
    }
    return controls;
}

// Control bytes other than tab, line feed, form feed and carriage return: no text has any.
bool looks_binary(std::string_view text) { return control_bytes(text) > 0; }

// Bytes of no known Unicode form that no code page reads as text: more than one control byte in
// 32 (text in a legacy code page has none, but for a stray NUL or two).
bool binary_bytes(std::string_view bytes) {
    return control_bytes(bytes) * 32 > std::min<size_t>(bytes.size(), 4096);
}

// The file's one stream. The cues' lines point into the decoded text, which their list keeps.
MediaFile sidecar_file(const std::string &path, const SidecarKind &kind, const DecodedText *text) {
    MediaFile file;
    file.path = path;
    file.reader = kind.name;
    Stream &s = file.streams.emplace_back();
    s.codec = kind.codec;
    if (text == nullptr || blank(text->text)) {
        file.empty = true;
    } else {
        s.cues = kind.read(text->text);
        s.cues.source = text->owner;
    }
    if (text != nullptr) {
        s.encoding = text->encoding == "utf-8" ? "" : text->encoding;
        s.encoding_how = text->how;
        s.replaced = text->replaced;
        s.last_resort = text->last_resort;
    }
    return file;
}

}  // namespace

Format parse_format(const std::string &name) {
    if (name == "srt") return Format::srt;
    if (name == "vtt") return Format::vtt;
    if (name == "ass" || name == "ssa") return Format::ass;
    if (name == "ttml") return Format::ttml;
    if (name == "ffmpeg") return Format::ffmpeg;
    throw UsageError("--format takes srt, vtt, ass, ttml or ffmpeg, not '" + name + "'");
}

MediaFile read_input(const std::string &path, Format format, const std::string &encoding) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (!fs::exists(st)) throw InputError("not found");
    if (fs::is_directory(st)) throw InputError("not a file but a directory");
    if (format == Format::ffmpeg) return read_media(path, encoding);

    Format chosen = format != Format::automatic ? format : format_by_extension(path);
    if (chosen == Format::automatic) {
        // FFmpeg's containers and the text formats only it reads (MicroDVD, SAMI ...). What it
        // cannot tell apart from noise gets a reason of its own first.
        const std::string head = read_bytes(path, 4096);
        if (head.empty()) throw InputError("empty file");
        if (looks_like_ttml(head)) chosen = Format::ttml;
    }
    if (chosen == Format::automatic) {
        try {
            return read_media(path, encoding);
        } catch (const InputError &e) {
            if (std::strstr(e.what(), "cannot open:") == e.what()) {
                throw InputError(std::string("not a subtitle file (FFmpeg ") + e.what() + ")");
            }
            throw;
        }
    }

    std::shared_ptr<const void> owner;
    const std::string_view bytes = whole_file(path, owner);
    // A TTML document is one by its root element, whatever its name.
    if (chosen == Format::ttml || (format == Format::automatic && looks_like_ttml(bytes))) {
        return read_ttml_file(path, bytes, std::move(owner), encoding);
    }
    const SidecarKind &wanted = *kind_of(chosen);
    // An empty file is a subtitle file without cues: an empty track, not a failure.
    if (bytes.empty()) return sidecar_file(path, wanted, nullptr);
    // Random bytes are no text in any encoding: say what they are rather than guess one.
    if (encoding.empty() && !has_byte_order_mark(bytes) && binary_bytes(bytes) && !valid_utf8(bytes)) {
        throw InputError("not a subtitle file (binary data)");
    }
    const DecodedText text = decode_text(bytes, std::move(owner), encoding, path);
    if (format != Format::automatic || blank(text.text)) return sidecar_file(path, wanted, &text);
    // SubRip has no signature and its reader is lenient: a .srt file with WebVTT's header or
    // ASS's sections is that format. Otherwise the extension holds when the content agrees.
    const bool signed_other = chosen == Format::srt && (looks_like_vtt(text.text) || looks_like_ass(text.text));
    if (!signed_other && wanted.looks_like(text.text)) return sidecar_file(path, wanted, &text);
    // A file named for one format that holds another, e.g. WebVTT saved as .srt.
    for (const SidecarKind &k : kSidecars) {
        if (&k != &wanted && k.looks_like(text.text)) return sidecar_file(path, k, &text);
    }
    if (looks_binary(text.text)) throw InputError("not a subtitle file (binary data)");
    // The check looks at the start of the file; a file whose first blocks are broken may still
    // hold cues further on, and its name says what it is.
    MediaFile file = sidecar_file(path, wanted, &text);
    if (!file.streams.front().cues.empty()) return file;
    throw InputError(std::string("not a subtitle file: it reads as neither SubRip, WebVTT nor ASS/SSA "
                                 "(--format names the reader)"));
}

}  // namespace tool
