#include "generator/RunFlow.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "generator/CommandLine.h"
#include "generator/Listing.h"
#include "generator/OutputStage.h"
#include "generator/PropertyMap.h"
#include "generator/PropertySource.h"
#include "toolkit/Message.h"
#include "toolkit/ModuleInstance.h"
#include "toolkit/StringTable.h"
#include "toolkit/VersionInfo.h"
#include "toolkit/platform/PathNames.h"
#include "toolkit/platform/StringTableUpdate.h"
#include "toolkit/platform/TextStream.h"

namespace {

constexpr char kDefaultOutputPath[] = "kip.zov";
constexpr char kStandardInputName[] = "-";
constexpr int kStringTableIdLimit = 3000;

void PrintBanner() {
    // Without printf: nothing else in a usual run needs it. The flush sends the line
    // on at once where the C library buffers a standard error that is not a console
    // (Windows), as printf did: a caller may wait for it before giving input.
    std::string line = "Gen Zov ver." + TNux::GetVersionText(ModuleInstance.GetHandle(), " rel.", " beta", " debug");
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// Reads one source (named: opened by name, not standard input); false after
// reporting a read error inside it, or memory running out while it was read.
bool ReadSource(std::FILE* stream, const char* name, bool named, PropertyMap& properties) {
    bool readWhole = true;
    try {
        if (named) {
            readWhole = ReadNamedSource(stream, properties);
        } else {
            ReadProperties(stream, properties);
        }
    } catch (const std::bad_alloc&) {
        // No container comes from this run: the memory goes to the report.
        properties.Clear();
        readWhole = false;
    }
    if (!readWhole || std::ferror(stream)) {
        // What was read so far is incomplete: no container is written from it.
        TNux::PrintMessage(TNux::kMessageReadFailed, name);
        return false;
    }
    return true;
}

bool ReadSources(const TRunRequest& request, PropertyMap& properties) {
    if (request.sources.empty()) {
        return ReadSource(stdin, kStandardInputName, false, properties);
    }
    for (const char* name : request.sources) {
        std::FILE* stream = TNux::OpenTextFile(name);
        if (stream == nullptr) {
            TNux::PrintMessage(TNux::kMessageCannotOpenSource, name, 0);
            return false;
        }
        bool read = ReadSource(stream, name, true, properties);
        std::fclose(stream);
        if (!read) {
            return false;
        }
    }
    return true;
}

bool HasRequiredKeys(const PropertyMap& properties) {
    return !properties.Get("name").empty() && !properties.Get("vendor").empty() && !properties.Get("type").empty();
}

void PrintUsage(char* argv[]) {
    const char* invocation = argv[0] != nullptr ? argv[0] : "";
    TNux::PrintMessage(TNux::kMessageUsage, TNux::FindFileName(invocation));
}

// -SD or -SW on the program's own file; returns the exit status.
int RunStringTableCommand(TCommandKind kind) {
    const bool dump = kind == TCommandKind::DumpStringTable;
    char modulePath[MAX_PATH];
    if (GetModulePath(modulePath, nullptr)[0] == '\0' && GetLastError() == ERROR_FILENAME_EXCED_RANGE) {
        // A cut path would name another file: neither read nor written.
        std::string whole = TNux::ModuleFileName(nullptr);
        TNux::PrintMessage(dump ? TNux::kMessageCannotOpenSource : TNux::kMessageCannotOpenFile, whole.c_str(),
                           static_cast<int>(ERROR_FILENAME_EXCED_RANGE));
        return 1;
    }
    bool succeeded = dump ? TNux::DumpStringTable(modulePath, kStringTableIdLimit, stdout)
                          : TNux::LoadStringTable(modulePath, stdin);
    return succeeded ? 0 : 1;
}

// Carries out a command other than Run, which ends the run; returns the exit
// status.
int EndByCommand(const TCommand& command, char* argv[]) {
    switch (command.kind) {
        case TCommandKind::Usage:
            PrintUsage(argv);
            return 1;
        case TCommandKind::UnknownOption:
            TNux::PrintMessage(TNux::kMessageUnknownOption, command.argument);
            PrintUsage(argv);
            return 1;
        case TCommandKind::SecondOutput:
            TNux::PrintMessage(TNux::kMessageOneOutputOnly);
            PrintUsage(argv);
            return 1;
        case TCommandKind::OutputPathTooLong:
            TNux::PrintMessage(TNux::kMessageCannotOpenFile, command.argument,
                               static_cast<int>(ERROR_FILENAME_EXCED_RANGE));
            return 1;
        case TCommandKind::DumpStringTable:
        case TCommandKind::LoadStringTable:
            return RunStringTableCommand(command.kind);
        case TCommandKind::Run:
            break;
    }
    return 1;
}

}  // namespace

char* GetModulePath(char* buffer, HINSTANCE module) {
    buffer[0] = '\0';
    if (module == nullptr) {
        module = ModuleInstance.GetHandle();
    }
    TNux::GetWholeModuleFileName(module, buffer, MAX_PATH);
    return buffer;
}

int RunGenZov(int argc, char* argv[]) {
    ModuleInstance.SetHandle(GetModuleHandleA(nullptr));
    TNux::RemoveStringTableUpdateLeftovers();
    PrintBanner();

    TCommand command = ParseCommandLine(argc, argv);
    if (command.kind != TCommandKind::Run) {
        return EndByCommand(command, argv);
    }
    TRunRequest& request = command.request;
    if (request.outputPath[0] == '\0') {
        std::strcpy(request.outputPath, kDefaultOutputPath);
    }

    PropertyMap properties;
    if (!ReadSources(request, properties)) {
        return 1;
    }
    // Deflate starts as the sort hands over its first keys, and runs beside the
    // listing and the checks; a run that ends before its container drops it.
    TCompressionAhead compression(properties);
    if (properties.Count() == 0) {
        TNux::PrintMessage(TNux::kMessageNoProperties);
        return 1;
    }
    if (!ListProperties(properties, stdout)) {
        // A run whose listing was lost writes no container.
        return 1;
    }
    if (!HasRequiredKeys(properties)) {
        TNux::PrintMessage(TNux::kMessageRequiredKeys);
        return 1;
    }
    return WriteContainerFile(request.outputPath, properties, &compression) ? 0 : 1;
}
