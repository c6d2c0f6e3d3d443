// zovdump's command line: GNU-style options and the files to read.
#pragma once

#include <string>
#include <vector>

enum class TMode { kDump, kCheck, kInfo, kJson };

struct TOptions {
    TMode mode = TMode::kDump;
    bool help = false;
    bool version = false;
    std::vector<const char*> files;    // "-" is standard input
    std::vector<const char*> getKeys;  // --get KEY, in the order given
};

// Fills options from the arguments. False after a usage error, whose message is
// in error ("unrecognized option '--x'", say).
bool ParseOptions(int argc, char* argv[], TOptions& options, std::string& error);
