// zovlint's command line.
#pragma once

#include <string>
#include <vector>

#include "zovlint/Checks.h"
#include "zovlint/Codesets.h"

enum class TFormat { kGcc, kMsvc, kJson };

struct TLintOptions {
    TFormat format = TFormat::kGcc;
    bool enabled[kCheckCount] = {};
    bool warningsAreErrors = false;
    bool listChecks = false;
    bool help = false;
    bool version = false;
    TCodeset codeset = TCodeset::kNone;
    const char* codesetName = "";
    std::vector<const char*> sources;  // empty or "-": standard input
};

// Fills options from the arguments. False after a usage error, whose message is
// in error.
bool ParseLintOptions(int argc, char* argv[], TLintOptions& options, std::string& error);
