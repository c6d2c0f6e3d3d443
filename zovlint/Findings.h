// What zovlint found: one list of findings, written in the format asked for.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "zovlint/Checks.h"
#include "zovlint/Options.h"

struct TFinding {
    const char* file;  // null for a finding about the whole set of sources
    std::size_t line;
    std::size_t column;
    TSeverity severity;
    TCheck check;
    std::string message;
};

// Appends one finding as one line of the format to out.
void AppendFinding(const TFinding& finding, TFormat format, std::string& out);

// Appends text for a message: valid UTF-8 as it is, control bytes and other
// bytes as \xHH, a backslash doubled (unless keepBackslash, for file names), so
// that every finding stays one line of UTF-8.
void AppendQuoted(std::string_view text, std::string& out, bool keepBackslash = false);
