// zovlint: reads property sources exactly as genzov does and names every line
// where genzov will drop, cut or change what the source says.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "toolkit/platform/TextStream.h"
#include "zovlint/Checks.h"
#include "zovlint/Linter.h"
#include "zovlint/Options.h"

namespace {

constexpr char kProgram[] = "zovlint";
constexpr char kStandardInputName[] = "<stdin>";
// Exit statuses: 0 when the linter reports no failure, 1 when it does, and 2 for usage errors,
// sources that cannot be opened or read, and running out of memory.
constexpr int kExitClean = 0;
constexpr int kExitFound = 1;
constexpr int kExitTrouble = 2;

constexpr char kUsage[] =
    "Usage: zovlint [OPTION]... [--] [SOURCE]...\n"
    "Read property sources as genzov reads them and name every line where genzov\n"
    "will drop, cut or change what the source says.\n"
    "With no SOURCE, or SOURCE -, read standard input.\n"
    "\n"
    "  -f gcc|msvc|json  the format of the findings (gcc by default)\n"
    "  -W NAME           turn the check NAME on\n"
    "  -Wno-NAME         turn the check NAME off\n"
    "  -Werror           count warnings as errors\n"
    "      --encoding=NAME  check that the bytes are valid in codeset NAME\n"
    "                       (UTF-8, ASCII, ISO-8859-1, CP932, EUC-JP)\n"
    "      --list-checks  list the checks and exit\n"
    "  -h, --help        display this help and exit\n"
    "      --version     output version information and exit\n"
    "\n"
    "A comment line '# zovlint: disable=CHECK[,CHECK]' silences those checks on\n"
    "the next line.\n"
    "\n"
    "Exit status: 0 when no error was found, 1 when one was (or a warning under\n"
    "-Werror), 2 for a usage error or a source that cannot be read.\n";

// Prints one row per entry of kChecks: the name padded to 17 columns, the severity name padded to
// 8, then a star for checks that are off by default.
void ListChecks() {
    for (const TCheckInfo& info : kChecks) {
        std::printf("%-17s %-8s%s %s\n", info.name, SeverityName(info.severity), info.onByDefault ? " " : "*",
                    info.description);
    }
    std::printf("(* off unless asked for)\n");
}

int Lint(const TLintOptions& options) {
    TLinter linter(options, stdout);
    // The list is copied so that an empty list can become a single "-" (standard input) without
    // touching the options.
    std::vector<const char*> sources = options.sources;
    if (sources.empty()) {
        sources.push_back("-");
    }
    for (const char* name : sources) {
        bool standardInput = std::strcmp(name, "-") == 0;
        const char* shown = standardInput ? kStandardInputName : name;
        // Standard input is used as is and never closed below, since the program did not open it.
        std::FILE* stream = standardInput ? stdin : TNux::OpenTextFile(name);
        if (stream == nullptr) {
            // Stops at the first source that cannot be opened, so later sources are never read;
            // the linter is flushed before the message goes to stderr.
            linter.Flush();
            std::fprintf(stderr, "%s: %s: cannot open this source\n", kProgram, name);
            return kExitTrouble;
        }
        bool read = linter.ReadSource(stream, shown);
        if (!standardInput) {
            std::fclose(stream);
        }
        if (!read) {
            linter.Flush();
            std::fprintf(stderr, "%s: %s: read error\n", kProgram, shown);
            return kExitTrouble;
        }
    }
    // Finish runs only after every source was read without trouble, and Failed then picks exit
    // status 1 or 0.
    linter.Finish();
    return linter.Failed() ? kExitFound : kExitClean;
}

}  // namespace

int main(int argc, char* argv[]) {
    TLintOptions options;
    std::string error;
    // A usage error prints its message and a hint to stderr and exits with 2 before any source is
    // read.
    if (!ParseLintOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram, error.c_str(), kProgram);
        return kExitTrouble;
    }
    // Help is checked before version and list-checks, so it wins when several of them are given.
    if (options.help) {
        std::fputs(kUsage, stdout);
        return kExitClean;
    }
    if (options.version) {
        std::printf("%s (genzov) %s\n", kProgram, ZOVLINT_VERSION);
        return kExitClean;
    }
    if (options.listChecks) {
        ListChecks();
        return kExitClean;
    }
    // Only running out of memory is caught here and mapped to status 2; other exceptions are not
    // caught.
    try {
        return Lint(options);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory\n", kProgram);
        return kExitTrouble;
    }
}
