// Running the built cuemgr program from tests, and reading what it prints.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tooltest {

namespace fs = std::filesystem;

inline const std::string kSamples = CUEMGR_SAMPLES_DIR;

struct Outcome {
    int code = -1;
    std::string out, err;
};

std::string slurp(const fs::path &p);

void write_file(const fs::path &path, const std::string &bytes);

// `utf8` in the encoding `to`, by the system's iconv (a test failure when it cannot).
std::string encoded(const std::string &utf8, const char *to);

// A directory of this test process's own, removed when its tests are done.
fs::path scratch_dir();

// Runs `program` (a path, no shell) with `args`, stdout and stderr caught in files of this
// process's own.
Outcome run_program(const std::string &program, const std::vector<std::string> &args);

// Runs the tool with `args`, as run_program does.
Outcome run(const std::vector<std::string> &args);

// A picture as rows of RGB bytes, top to bottom.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    // The pixels in [x0, x1) x [y0, y1) for which `which` holds.
    size_t count(int x0, int x1, int y0, int y1, const std::function<bool(const uint8_t *)> &which) const;
};

// The SVG file drawn by rsvg-convert at its natural size (`width` pixels wide) into a PNG beside
// it, decoded by FFmpeg. A test failure, and an empty picture, when rsvg-convert is missing or
// either step fails.
Picture render_svg(const fs::path &svg, int width);

// Whether a pixel is within `tolerance` of "#rrggbb" in each channel.
std::function<bool(const uint8_t *)> near_colour(const char *hex, int tolerance = 24);

std::vector<std::string> split_lines(const std::string &text);

// The scan table as rows of named cells. Columns stand at least two spaces apart and no cell
// holds two spaces in a row.
using Row = std::map<std::string, std::string>;
std::vector<Row> table_rows(const std::string &out);
const Row *row_for(const std::vector<Row> &rows, const std::string &source);

size_t count_of(const std::string &text, const std::string &what);

// `text` as a test's name, which GoogleTest takes of letters, digits and '_' only: every other
// character becomes '_'.
std::string as_test_name(std::string text);

// The cue block of one role in the output of `at`: from "primary:" or "secondary:" to the
// next blank line.
std::string block(const std::string &out, const std::string &role);

// A Blu-ray subtitle stream (PGS) written segment by segment: each display set shows a 4x2
// picture of brightness `luma` or clears it, at the given milliseconds.
void write_pgs(const fs::path &path, const std::vector<std::pair<uint32_t, bool>> &sets, int luma = 235);

}  // namespace tooltest
