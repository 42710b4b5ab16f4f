/*
 * Turns argv into an Args and its texts into checked numbers for the commands. parse_args sorts
 * each word into positional arguments or name and value pairs, keeping their order and repeats,
 * which value() and has() then search. Option values stay text until a command passes them to
 * parse_int or parse_stream_number. Whatever cannot be taken is thrown as UsageError.
 */
#include "commands/cli.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace tool {

std::string Args::value(const std::string &name, const std::string &fallback) const {
    // Searching from the back makes the last one win: "--primary 0 --primary 2" gives "2".
    for (auto it = options.rbegin(); it != options.rend(); ++it) {
        if (it->first == name) return it->second;
    }
    return fallback;
}

bool Args::has(const std::string &name) const {
    for (const auto &o : options) {
        if (o.first == name) return true;
    }
    return false;
}

Args parse_args(int argc, char **argv, int first, const std::set<std::string> &valued,
                const std::set<std::string> &flags) {
    Args args;
    bool options_done = false;
    for (int i = first; i < argc; ++i) {
        std::string a = argv[i];
        if (options_done || a.size() < 2 || a[0] != '-' || (a[1] != '-' && a != "-h")) {
            // A lone "-" or a negative number is an argument, not an option.
            args.positional.push_back(a);
            continue;
        }
        if (a == "--") {
            options_done = true;
            continue;
        }
        if (a == "--help" || a == "-h") {
            args.help = true;
            continue;
        }
        std::string name = a, value;
        bool inline_value = false;
        // Only the first '=' splits, so "--delay=1=-250" gives the value "1=-250".
        if (size_t eq = a.find('='); eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
            inline_value = true;
        }
        if (flags.count(name) != 0) {
            if (inline_value) throw UsageError(name + " takes no value");
            args.options.emplace_back(name, "");
        } else if (valued.count(name) != 0) {
            if (!inline_value) {
                if (i + 1 >= argc) throw UsageError(name + " needs a value");
                // The next word is taken as it is, even if it starts with "--", and the increment
                // keeps the loop from reading it again.
                value = argv[++i];
            }
            args.options.emplace_back(name, value);
        } else {
            throw UsageError("unknown option " + name);
        }
    }
    return args;
}

int32_t parse_int(const std::string &text, const std::string &what) {
    if (text.empty()) throw UsageError(what + ": a number is needed");
    // strtoll leaves errno alone on success, so an old ERANGE would otherwise refuse a good
    // number.
    errno = 0;
    char *end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    // "12x" stops at 'x' and a lone "-" converts nothing, so both leave `*end` set. The test of
    // the first character refuses " 5", whose leading space strtoll would skip.
    if (*end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX ||
        !(text[0] == '-' || text[0] == '+' || (text[0] >= '0' && text[0] <= '9'))) {
        throw UsageError(what + ": '" + text + "' is not a 32-bit number");
    }
    return static_cast<int32_t>(v);
}

int32_t parse_stream_number(const std::string &text, const std::string &what) {
    const int32_t v = parse_int(text, what);
    if (v < 0) throw UsageError(what + ": '" + text + "' is not a stream number (0 or more, as scan shows after '#')");
    return v;
}

}  // namespace tool
