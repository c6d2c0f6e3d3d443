// The command line: what the arguments, taken in order, ask the run to do.
#pragma once

#include <vector>

#include "toolkit/platform/Win32.h"

struct TRunRequest {
    // The container's path; empty while no -O has set one.
    char outputPath[MAX_PATH] = {};
    // Source names in command-line order; a name given twice stands twice.
    std::vector<const char*> sources;
};

// What the command line asks for. All but Run end the run before any source is
// read.
enum class TCommandKind {
    // Read the sources and write the container, as the request says.
    Run,
    // -H: the usage.
    Usage,
    // An option that is not known (the argument, whole).
    UnknownOption,
    // A second -O.
    SecondOutput,
    // An -O path (the argument) of MAX_PATH characters or more.
    OutputPathTooLong,
    // -SD: dump the program's string table to standard output.
    DumpStringTable,
    // -SW: load the program's string table from standard input.
    LoadStringTable,
};

struct TCommand {
    TCommandKind kind = TCommandKind::Run;
    // The unknown option or the path too long; null for the other kinds.
    const char* argument = nullptr;
    // What was taken before the argument that decided the command.
    TRunRequest request;
};

// Takes argv[1..argc-1] in order; the first argument that ends the run decides
// the command, and the arguments after it are not taken. Prints nothing.
TCommand ParseCommandLine(int argc, char* argv[]);
