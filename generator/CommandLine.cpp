#include "generator/CommandLine.h"

#include <cstring>

#include "toolkit/platform/PathNames.h"

namespace {

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

void EndRun(TCommand& command, TCommandKind kind, const char* argument = nullptr) {
    command.kind = kind;
    command.argument = argument;
}

// -O: the rest of the argument is the output path. False when the option ends
// the run instead, command then saying why.
bool TakeOutputPath(const char* argument, TCommand& command) {
    TRunRequest& request = command.request;
    if (request.outputPath[0] != '\0') {
        EndRun(command, TCommandKind::SecondOutput);
        return false;
    }
    const char* path = argument + 2;
    if (std::strlen(path) >= sizeof request.outputPath) {
        // Cutting the name would write another file than the one asked for.
        EndRun(command, TCommandKind::OutputPathTooLong, path);
        return false;
    }
    std::strcpy(request.outputPath, path);
    if (request.outputPath[0] != '\0' && *TNux::FindExtension(request.outputPath) == '\0') {
        // Leaves the path unchanged when the extension would not fit.
        TNux::RenameExtension(request.outputPath, ".zov");
    }
    return true;
}

}  // namespace

TCommand ParseCommandLine(int argc, char* argv[]) {
    TCommand command;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (argument[0] != '-' && argument[0] != '/') {
            command.request.sources.push_back(argument);
            continue;
        }
        char option = UpperAscii(argument[1]);
        char third = option != '\0' ? UpperAscii(argument[2]) : '\0';
        if (option == 'O') {
            if (TakeOutputPath(argument, command)) {
                continue;
            }
        } else if (option == 'H') {
            EndRun(command, TCommandKind::Usage);
        } else if (option == 'S' && third == 'D') {
            EndRun(command, TCommandKind::DumpStringTable);
        } else if (option == 'S' && third == 'W') {
            EndRun(command, TCommandKind::LoadStringTable);
        } else {
            EndRun(command, TCommandKind::UnknownOption, argument);
        }
        return command;
    }
    return command;
}
