// The options that scan and at share, and the session they build from them.
#pragma once
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "commands/cli.h"
#include "host/session.h"

namespace tool {

// The options every loading command accepts, with a value.
std::set<std::string> loading_options(std::set<std::string> more);

// Loads the files (the bundled samples when `files` is empty, with windows-1251 for the
// Russian one unless --encoding says otherwise).
std::unique_ptr<Session> load(const Args &args, std::vector<std::string> files);

// "en (24)", or "-" for no language.
std::string language_cell(const char *code, int32_t lines);

}  // namespace tool
