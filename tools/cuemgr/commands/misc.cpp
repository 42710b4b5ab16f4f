// The small commands: the encoding names, the stable hash and line cleaning.
#include <cuemgr/cuemgr.h>
#include <iconv.h>

#include <iostream>

#include "commands/commands.h"
#include "commands/cli.h"
#include "read/reader.h"
#include "commands/table.h"

namespace tool {

const char *const kCodepagesHelp = R"(usage: cuemgr codepages

Lists the library's 140 encoding names. CONVERTS says whether this system's iconv (which the
tool, and FFmpeg, convert subtitle text with) converts from the name: --encoding takes the
names marked yes, and any other name iconv knows (`iconv -l`); a name marked no is refused
with a message saying so. The last line says how many of the 140 convert here.
)";

const char *const kHashHelp = R"(usage: cuemgr hash TEXT

Prints the library's stable 32-bit hash of TEXT (UTF-8), the hash behind file hashes and
derived Index numbers.
)";

const char *const kCleanHelp = R"(usage: cuemgr clean LINE

Cleans one styled subtitle line as the library does before language detection: override
blocks {...} become one space, \N becomes a line break, and the line is split there. Prints
each part in quotes.
)";

namespace {

// Commands without arguments call this so that a stray word is refused instead of being silently
// ignored.
void no_arguments(const Args &args, const char *command) {
    if (!args.positional.empty()) throw UsageError(std::string(command) + " takes no argument");
}

// Returns a reference into `args`, so the caller's Args must outlive its use. Both callers keep it
// in a local variable. More than one argument is refused too, so a text with spaces has to be
// quoted in the shell.
const std::string &single_argument(const Args &args, const char *command, const char *what) {
    if (args.positional.size() != 1) {
        throw UsageError(std::string(command) + " takes one argument, " + what);
    }
    return args.positional.front();
}

// Makes spaces at the ends and control characters visible: a part holding a tab and a quote prints
// as "\t\"". Backslashes are doubled, so a literal \n in the text differs from a real line break.
// Other bytes pass unchanged, which keeps UTF-8 characters whole.
std::string quoted(const std::string &s) {
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

}  // namespace

int run_codepages(int argc, char **argv, int first) {
    Args args = parse_args(argc, argv, first, {}, {});
    if (args.help) {
        std::cout << kCodepagesHelp;
        return 0;
    }
    no_arguments(args, "codepages");
    Table table({">#", "NAME", "CONVERTS"});
    int32_t converting = 0;
    for (int32_t i = 0; i < cuemgr_codepage_count(); ++i) {
        const char *name = cuemgr_codepage(i);
        // iconv_open takes the target first and the source second, so this asks whether text in
        // `name` can be converted to UTF-8. No text is converted, as opening the descriptor
        // answers the question.
        iconv_t cd = iconv_open("UTF-8", name);
        bool known = cd != reinterpret_cast<iconv_t>(-1);
        // Only a descriptor that was opened may be closed, and closing it in each round keeps the
        // loop from piling them up.
        if (known) iconv_close(cd);
        table.add({std::to_string(i), name, known ? "yes" : "no"});
        if (known) ++converting;
    }
    table.print(std::cout);
    // `converting` is complete only after the loop, so the total comes below the table.
    std::cout << converting << " of " << cuemgr_codepage_count()
              << " names convert with this system's iconv\n";
    return 0;
}

int run_hash(int argc, char **argv, int first) {
    Args args = parse_args(argc, argv, first, {}, {});
    if (args.help) {
        std::cout << kHashHelp;
        return 0;
    }
    const std::string &text = single_argument(args, "hash", "TEXT");
    int32_t hash = 0;
    // The hash comes back through the pointer and is printed only on CUEMGR_OK. The 0 set above is
    // not a result, and a failure ends the command with InputError.
    if (cuemgr_stable_hash_utf8(text.c_str(), &hash) != CUEMGR_OK) {
        throw InputError("TEXT is not valid UTF-8");
    }
    std::cout << hash << '\n';
    return 0;
}

int run_clean(int argc, char **argv, int first) {
    Args args = parse_args(argc, argv, first, {}, {});
    if (args.help) {
        std::cout << kCleanHelp;
        return 0;
    }
    const std::string &line = single_argument(args, "clean", "LINE");
    // The library keeps the parts of the cleaned line, and the count and part calls below read
    // them back, so this call must succeed first.
    if (cuemgr_clean_line(line.c_str()) != CUEMGR_OK) throw InputError(cuemgr_last_error());
    for (int32_t i = 0; i < cuemgr_clean_part_count(); ++i) {
        // Each part gets its own row, and the quotes show the space that an override block leaves
        // at its start or end.
        std::cout << quoted(cuemgr_clean_part(i)) << '\n';
    }
    return 0;
}

}  // namespace tool
