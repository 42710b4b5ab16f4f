// Command-line parsing shared by the commands, and the two kinds of failure with their exit codes.
#pragma once
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tool {

// A command line the tool cannot take: unknown option, missing or malformed value. Exit code 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Args {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;  // in command-line order
    bool help = false;

    // The last value given for an option, or `fallback`.
    std::string value(const std::string &name, const std::string &fallback = "") const;
    bool has(const std::string &name) const;
};

// Splits argv[first..] into options and positional arguments. `valued` options take a value
// ("--name VALUE" or "--name=VALUE"), `flags` take none; "--help"/"-h" is always known and
// "--" ends the options.
Args parse_args(int argc, char **argv, int first, const std::set<std::string> &valued,
                const std::set<std::string> &flags);

// A signed 32-bit decimal number, with an optional sign; throws UsageError naming `what`.
int32_t parse_int(const std::string &text, const std::string &what);

// A stream's number as scan shows it (0 or more); throws UsageError naming `what`.
int32_t parse_stream_number(const std::string &text, const std::string &what);

// Where stream `wanted` stands in `numbers`, the numbers of a file's streams of one kind in
// file order; a UsageError naming `option`, `path` and the streams of that `kind` there are
// ("subtitle", "audio") when it is none of them.
inline size_t stream_position(const std::vector<int> &numbers, int wanted, const std::string &option,
                              const std::string &path, const std::string &kind) {
    std::string listed;
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (numbers[i] == wanted) return i;
        listed += (listed.empty() ? "" : ", ") + std::to_string(numbers[i]);
    }
    throw UsageError(option + " " + std::to_string(wanted) + ": " + path +
                     (listed.empty() ? " has no " + kind + " stream" : " has " + kind + " streams " + listed));
}

}  // namespace tool
