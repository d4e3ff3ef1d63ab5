#pragma once

// `qorvix match --originals PATH... --candidates PATH... [--csv FILE]`: the matching
// engine without a window. argv[1] is "match". Returns the exit code: 0 when it ran,
// 1 when no original could be prepared or the CSV file could not be written, 2 on bad
// usage (the usage then goes to stderr). Prepared originals are kept in the data
// directory's match-cache folder.
int RunMatchCommand(int argc, const char* const* argv);

// The usage of the match command.
extern const char* const MatchUsage;
