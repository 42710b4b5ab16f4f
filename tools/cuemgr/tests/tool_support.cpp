// Running the built cuemgr program from tests, and reading what it prints.
#include "tool_support.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <iconv.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

// POSIX leaves this declaration to the program. run_program passes it on so that the child gets
// this process's environment.
extern char **environ;

namespace tooltest {

// Binary mode keeps "\r\n" and NUL bytes as given. The temporary stream closes at the end of the
// statement, so the file is complete when this returns.
void write_file(const fs::path &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// `utf8` in the encoding `to`, by the system's iconv.
std::string encoded(const std::string &utf8, const char *to) {
    iconv_t cd = iconv_open(to, "UTF-8");
    // iconv_open reports failure as -1, not as null. EXPECT_NE only records the failure and goes
    // on, so the return below is still needed.
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << to;
    if (cd == reinterpret_cast<iconv_t>(-1)) return "";
    // Four output bytes for each input byte cover ASCII turned into UTF-32, and the 16 extra leave
    // room for a byte order mark. "abc" gets 28 bytes.
    std::string out(utf8.size() * 4 + 16, '\0');
    char *in = const_cast<char *>(utf8.data()), *dst = out.data();
    size_t in_left = utf8.size(), out_left = out.size();
    EXPECT_NE(iconv(cd, &in, &in_left, &dst, &out_left), static_cast<size_t>(-1)) << to;
    iconv_close(cd);
    // iconv has lowered out_left by what it wrote, so this cuts off the unused tail.
    out.resize(out.size() - out_left);
    return out;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string slurp(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The process id keeps test programs running at the same time apart. Calling this again is fine,
// since an existing directory is accepted.
fs::path scratch_dir() {
    fs::path dir = fs::path(::testing::TempDir()) / ("cuemgr_tool_" + std::to_string(getpid()));
    fs::create_directories(dir);
    return dir;
}

// Removes this process's scratch directory when its tests are done.
class ScratchCleanup : public ::testing::Environment {
public:
    void TearDown() override {
        // With an error code, remove_all reports a failure here instead of throwing out of the
        // teardown.
        std::error_code ec;
        fs::remove_all(scratch_dir(), ec);
    }
};
namespace {
// Registration happens during static initialization, before the tests run. GoogleTest takes
// ownership of the object, so nothing here deletes it.
const auto *const kCleanup = ::testing::AddGlobalTestEnvironment(new ScratchCleanup);
}  // namespace

// Each call writes the same two files, so calls within one process must follow one another, not
// overlap. The code stays -1 when the program could not be started.
Outcome run_program(const std::string &program, const std::vector<std::string> &args) {
    const fs::path dir = scratch_dir();
    const std::string out = (dir / "stdout").string(), err = (dir / "stderr").string();
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    // These pointers lead into the strings of `all`, which must stay unchanged until the spawn.
    // The list has to end with a null pointer.
    for (std::string &a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child gets files as descriptors 1 and 2, so it cannot block on a full pipe while the
    // parent waits. O_TRUNC clears what the previous run left.
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    Outcome r;
    if (posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // An exit status is passed on as it is. Death by a signal becomes 128 plus its number, as
        // in a shell: signal 11 gives 139.
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&fa);
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

Outcome run(const std::vector<std::string> &args) { return run_program(CUEMGR_TOOL, args); }

Picture render_svg(const fs::path &svg, int width) {
    Picture pic;
    const std::string rsvg = RSVG_CONVERT_EXECUTABLE;
    // A missing renderer is a failure, never a skip: the pictures would go unchecked.
    EXPECT_TRUE(fs::exists(rsvg)) << "rsvg-convert was not found when the build was configured ('" << rsvg
                                  << "'): install Debian's librsvg2-bin (scripts/bootstrap lists it) and reconfigure";
    if (!fs::exists(rsvg)) return pic;
    // Both intermediate files take the SVG's name with another extension, so SVGs drawn in one
    // directory need different stems.
    const fs::path png = fs::path(svg).replace_extension(".png"), raw = fs::path(svg).replace_extension(".rgb");
    const Outcome drawn = run_program(rsvg, {"--format", "png", "--output", png.string(), svg.string()});
    EXPECT_EQ(drawn.code, 0) << "rsvg-convert " << svg << ": " << drawn.err;
    if (drawn.code != 0) return pic;
    // FFmpeg decodes the PNG into bare RGB rows, which need no reader of their own.
    const Outcome decoded = run_program(FFMPEG_EXECUTABLE, {"-nostdin", "-v", "error", "-y", "-i", png.string(), "-f",
                                                            "rawvideo", "-pix_fmt", "rgb24", raw.string()});
    EXPECT_EQ(decoded.code, 0) << decoded.err;
    if (decoded.code != 0) return pic;
    const std::string bytes = slurp(raw);
    // Three bytes a pixel without padding, so the height follows from the size: at width 64 a row
    // is 192 bytes, and 6912 bytes make 36 rows.
    const size_t row = static_cast<size_t>(width) * 3;
    EXPECT_TRUE(!bytes.empty() && bytes.size() % row == 0) << bytes.size() << " bytes are not rows of " << width;
    if (bytes.empty() || bytes.size() % row != 0) return pic;
    pic.width = width;
    pic.height = static_cast<int>(bytes.size() / row);
    pic.rgb.assign(bytes.begin(), bytes.end());
    return pic;
}

// The ranges are cut to the picture, so bounds outside it are allowed and an empty picture counts
// 0. In a picture 64 wide, the pixel at x 5, y 2 starts at byte (2 * 64 + 5) * 3 = 399.
size_t Picture::count(int x0, int x1, int y0, int y1, const std::function<bool(const uint8_t *)> &which) const {
    size_t n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, height); ++y) {
        for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) {
            n += which(&rgb[(static_cast<size_t>(y) * width + x) * 3]);
        }
    }
    return n;
}

// Skips the '#' and splits the number into channels: "#336699" gives 51, 102 and 153. With
// tolerance 24, red may then lie from 27 to 75. The returned function holds copies, so `hex` need
// not outlive the call.
std::function<bool(const uint8_t *)> near_colour(const char *hex, int tolerance) {
    const unsigned long v = std::stoul(std::string(hex + 1), nullptr, 16);
    const int want[3] = {static_cast<int>(v >> 16 & 0xFF), static_cast<int>(v >> 8 & 0xFF), static_cast<int>(v & 0xFF)};
    return [want, tolerance](const uint8_t *px) {
        for (int c = 0; c < 3; ++c) {
            if (std::abs(px[c] - want[c]) > tolerance) return false;
        }
        return true;
    };
}

// Blank lines are kept as empty strings, which table_rows needs to find the end of the table. A
// final newline adds no extra line.
std::vector<std::string> split_lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// The first line names the columns, and rows run up to the first blank line or the end.
std::vector<Row> table_rows(const std::string &out) {
    static const std::regex gap(" {2,}");
    auto cells = [](std::string line) {
        // Leading spaces would otherwise count as a gap, giving an empty first cell and shifting
        // the others by one column.
        line = std::regex_replace(line, std::regex("^ +"), "");
        std::vector<std::string> c(std::sregex_token_iterator(line.begin(), line.end(), gap, -1), {});
        return c;
    };
    std::vector<std::string> lines = split_lines(out);
    std::vector<Row> rows;
    if (lines.empty()) return rows;
    std::vector<std::string> header = cells(lines[0]);
    for (size_t i = 1; i < lines.size() && !lines[i].empty(); ++i) {
        std::vector<std::string> c = cells(lines[i]);
        EXPECT_EQ(c.size(), header.size()) << lines[i];
        Row row;
        // Stops at the shorter of the two, so a row with the wrong number of cells fails the check
        // above without reading past either list.
        for (size_t k = 0; k < header.size() && k < c.size(); ++k) row[header[k]] = c[k];
        rows.push_back(row);
    }
    return rows;
}

// The pointer leads into `rows`, which must outlive it and stay unchanged. No match gives null,
// and a table without a SOURCE column makes `at` throw.
const Row *row_for(const std::vector<Row> &rows, const std::string &source) {
    for (const Row &r : rows) {
        if (r.at("SOURCE") == source) return &r;
    }
    return nullptr;
}

std::string as_test_name(std::string text) {
    for (char &c : text) {
        // The cast is needed because isalnum is undefined for negative values, which bytes above
        // 127 can be as plain char.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return text;
}

// The search resumes one character on, so overlapping matches count: "aa" occurs twice in "aaa".
size_t count_of(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// Takes the first match of the role. The blank line is left out, the last block runs to the end of
// the text, and a role not found gives an empty string.
std::string block(const std::string &out, const std::string &role) {
    size_t start = out.find(role + ": ");
    if (start == std::string::npos) return {};
    size_t end = out.find("\n\n", start);
    return out.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void write_pgs(const fs::path &path, const std::vector<std::pair<uint32_t, bool>> &sets, int luma) {
    std::string out;
    // Writes the highest byte first, as PGS wants: 300 in two bytes is 01 2C.
    auto be = [&](uint64_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto segment = [&](uint32_t ms, uint8_t type, const std::string &data) {
        out += "PG";
        // 1000 ms becomes 90000 ticks. The field has 32 bits, enough for about 13 hours.
        be(ms * 90u, 4);  // presentation time, 90 kHz
        be(0, 4);
        be(type, 1);
        be(data.size(), 2);
        out += data;
    };
    auto bytes = [](std::initializer_list<int> list) {
        std::string s;
        for (int b : list) s += static_cast<char>(b);
        return s;
    };
    // Segments must come in this order, with the type 0x80 segment closing each display set. A
    // clearing set has no palette or object, only a composition that lists none.
    for (const auto &[ms, show] : sets) {
        // Composition: 64x36, epoch start or normal, one object at (10,10) or none.
        std::string pcs = bytes({0, 64, 0, 36, 0x10, 0, 1, show ? 0x80 : 0x00, 0, 0, show ? 1 : 0});
        if (show) pcs += bytes({0, 0, 0, 0, 0, 10, 0, 10});
        segment(ms, 0x16, pcs);
        segment(ms, 0x17, bytes({1, 0, 0, 10, 0, 10, 0, 4, 0, 2}));  // one 4x2 window
        if (show) {
            // 128 is neutral for both colour channels, so `luma` alone sets the shade. 255 makes
            // it opaque.
            segment(ms, 0x14, bytes({0, 0, 1, luma, 128, 128, 255}));  // palette: entry 1 grey
            // Each 1 is a pixel of palette entry 1, and the pair 0, 0 ends a row: four pixels,
            // twice.
            std::string rle = bytes({1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 0, 0});
            // The object's length field also counts the four bytes of width and height, hence 12 +
            // 4 = 16.
            std::string ods = bytes({0, 0, 0, 0xC0, 0, 0, static_cast<int>(rle.size() + 4), 0, 4, 0, 2}) + rle;
            segment(ms, 0x15, ods);
        }
        segment(ms, 0x80, "");
    }
    std::ofstream(path, std::ios::binary) << out;
}

}  // namespace tooltest
