// zovdump: shows, checks and unpacks the containers that genzov writes.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "FileBytes.h"
#include "GetValues.h"
#include "Options.h"
#include "Views.h"
#include "platform/BinaryStream.h"
#include "reader/ContainerReader.h"

namespace {

constexpr char kProgram[] = "zovdump";
constexpr int kExitSound = 0;
constexpr int kExitUnsound = 1;
constexpr int kExitTrouble = 2;

constexpr char kUsage[] =
    "Usage: zovdump [OPTION]... FILE...\n"
    "  or:  zovdump --get KEY [--get KEY]... FILE\n"
    "Read genzov containers (.zov), check them, and print their properties as\n"
    "source lines that genzov reads back into the same container.\n"
    "With FILE -, read standard input.\n"
    "\n"
    "  -c, --check    verify only: one line per file, OK or the reason\n"
    "  -i, --info     show the header and chunk fields with their offsets\n"
    "      --json     show fields and properties as one JSON object per file\n"
    "      --get KEY  print the value of KEY, as stored, on a line of its own;\n"
    "                 several --get print one value a line, in their order\n"
    "  -h, --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "Exit status: 0 when every file is a sound container, 1 when any is not (or has\n"
    "a property no source line can carry, or lacks a key asked for with --get), 2 for\n"
    "a usage error or a file that cannot be read.\n";

void Complain(const char* name, const std::string& text) {
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, name, text.c_str());
}

// Shows one file; returns its exit status.
int ShowFile(const char* name, TMode mode, std::string& out) {
    std::string bytes;
    std::string error;
    if (!ReadFileBytes(name, bytes, error)) {
        Complain(name, error);
        if (mode == TMode::kCheck) {
            out.append(name).append(": cannot read\n");
        }
        return kExitTrouble;
    }
    ZovReader::TContainer container;
    ZovReader::TFault fault;
    bool sound =
        ZovReader::ReadContainer(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), container, fault);
    switch (mode) {
        case TMode::kCheck:
            AppendCheckLine(name, container, sound, fault, out);
            return sound ? kExitSound : kExitUnsound;
        case TMode::kInfo:
            AppendInfo(name, container, sound, fault, out);
            return sound ? kExitSound : kExitUnsound;
        case TMode::kJson:
            AppendJson(name, container, sound, fault, out);
            return sound ? kExitSound : kExitUnsound;
        case TMode::kDump:
            break;
    }
    if (!sound) {
        Complain(name, fault.text);
        return kExitUnsound;
    }
    std::string problems;
    if (!AppendSourceLines(container, out, problems)) {
        // One message a property that was left out.
        std::size_t at = 0;
        while (at < problems.size()) {
            std::size_t end = problems.find('\n', at);
            Complain(name, problems.substr(at, end - at));
            at = end + 1;
        }
        return kExitUnsound;
    }
    return kExitSound;
}

bool Emit(const std::string& out) { return std::fwrite(out.data(), 1, out.size(), stdout) == out.size(); }

int Run(int argc, char* argv[]) {
    TOptions options;
    std::string error;
    if (!ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "%s: %s\nTry 'zovdump --help' for more information.\n", kProgram, error.c_str());
        return kExitTrouble;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return std::fflush(stdout) == 0 ? kExitSound : kExitTrouble;
    }
    if (options.version) {
        std::printf("zovdump (genzov) %s\n", ZOVDUMP_VERSION);
        return std::fflush(stdout) == 0 ? kExitSound : kExitTrouble;
    }
    // Keys and values go out byte for byte.
    TNux::SetBinaryMode(stdout);
    if (!options.getKeys.empty()) {
        return GetValues(options.files.front(), options.getKeys);
    }
    int status = kExitSound;
    for (const char* name : options.files) {
        std::string out;
        int fileStatus = kExitTrouble;
        try {
            fileStatus = ShowFile(name, options.mode, out);
        } catch (const std::bad_alloc&) {
            out.clear();
            Complain(name, "out of memory");
        }
        if (!Emit(out)) {
            break;
        }
        status = fileStatus > status ? fileStatus : status;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: write error on standard output\n", kProgram);
        return kExitTrouble;
    }
    return status;
}

}  // namespace

int main(int argc, char* argv[]) { return Run(argc, argv); }
