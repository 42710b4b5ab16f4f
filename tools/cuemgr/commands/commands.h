// The tool's commands. Each takes the whole argv and the position after the command name,
// returns the exit code, and throws UsageError (exit 2) or InputError (exit 1).
#pragma once

namespace tool {

int run_scan(int argc, char **argv, int first);
int run_at(int argc, char **argv, int first);
int run_sync(int argc, char **argv, int first);
int run_codepages(int argc, char **argv, int first);
int run_hash(int argc, char **argv, int first);
int run_clean(int argc, char **argv, int first);

extern const char *const kScanHelp;
extern const char *const kAtHelp;
extern const char *const kSyncHelp;
extern const char *const kCodepagesHelp;
extern const char *const kHashHelp;
extern const char *const kCleanHelp;
// What every loading command shares: the options, the default run, how parents are derived.
extern const char *const kLoadingHelp;

}  // namespace tool
