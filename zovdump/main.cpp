// zovdump: shows, checks and unpacks the containers that genzov writes.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "reader/ContainerReader.h"
#include "toolkit/platform/BinaryStream.h"
#include "zovdump/FileBytes.h"
#include "zovdump/GetValues.h"
#include "zovdump/Options.h"
#include "zovdump/Views.h"

namespace {

constexpr char kProgram[] = "zovdump";
// When several files are shown, the highest of these statuses is the result, so trouble outranks
// unsound, which outranks sound.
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

// The name goes through DisplayName so that a control byte in it cannot break or forge a line on
// standard error.
void Complain(const char* name, const std::string& text) {
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, DisplayName(name).c_str(), text.c_str());
}

// Standard output: the views write through it as they go; a failed write is kept.
class TStandardOutput : public TViewOutput {
public:
    void Write(std::string_view text) override {
        // After one short write, later writes are skipped so nothing lands after a gap; Run
        // reports the failure.
        if (!failed_ && std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
            failed_ = true;
        }
    }
    bool Failed() const { return failed_; }

private:
    bool failed_ = false;
};

// The source-line view's findings, one message each.
class TFindingMessages : public TFindingSink {
public:
    explicit TFindingMessages(const char* name) : name_(name) {}
    void Found(const TLineFinding& finding) override {
        // The key is escaped, and "..." marks a key that was held only in part.
        Complain(name_, "property '" + EscapeForMessage(finding.key) + (finding.keyWhole ? "" : "...") +
                            "': " + DescribeLineProblem(finding.problem));
    }

private:
    const char* name_;
};

// Shows one file; returns its exit status. The file is checked whole first; only a
// sound container's properties are shown, in a second pass over the same bytes.
int ShowFile(const char* name, TMode mode, TStandardOutput& output) {
    std::string bytes;
    bool more = false;
    std::string error;
    std::string out;
    // For a file that cannot be read, the error goes to standard error and check, info and JSON
    // also write an entry for it on standard output; dump writes nothing, since out stays empty.
    if (!ReadFileBytes(name, bytes, more, error)) {
        Complain(name, error);
        switch (mode) {
            case TMode::kCheck:
                AppendUnreadableCheckLine(name, out);
                break;
            case TMode::kInfo:
                AppendUnreadableInfo(name, error, out);
                break;
            case TMode::kJson:
                AppendUnreadableJson(name, error, out);
                break;
            case TMode::kDump:
                break;
        }
        output.Write(out);
        return kExitTrouble;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    ZovReader::TContainer container;
    ZovReader::TFault fault;
    // The first pass has no visitor: it judges the whole file before any property is shown.
    bool sound = ZovReader::ReadContainer(data, bytes.size(), container, fault, nullptr, more);
    int status = sound ? kExitSound : kExitUnsound;
    switch (mode) {
        case TMode::kCheck:
            AppendCheckLine(name, container, sound, fault, out);
            output.Write(out);
            return status;
        case TMode::kInfo:
            AppendInfo(name, container, sound, fault, out);
            output.Write(out);
            return status;
        case TMode::kJson: {
            AppendJson(name, container, sound, fault, out);
            output.Write(out);
            // The properties are read in a second pass over the same bytes only when sound, and
            // Finish closes the object AppendJson opened.
            if (sound) {
                TJsonPropertyView properties(output);
                ZovReader::ReadContainer(data, bytes.size(), container, fault, &properties, more);
                properties.Finish();
            }
            return status;
        }
        case TMode::kDump:
            break;
    }
    // Dump shows nothing of an unsound file; only the fault goes to standard error.
    if (!sound) {
        Complain(name, fault.text);
        return kExitUnsound;
    }
    TFindingMessages findings(name);
    TSourceLineView lines(output, findings);
    ZovReader::ReadContainer(data, bytes.size(), container, fault, &lines, more);
    // Status 1 when any property was left out as unwritable.
    return lines.Finish() ? kExitSound : kExitUnsound;
}

int Run(int argc, char* argv[]) {
    TOptions options;
    std::string error;
    if (!ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "%s: %s\nTry 'zovdump --help' for more information.\n", kProgram, error.c_str());
        return kExitTrouble;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        // Checking the flush makes a failed write of the help text exit with status 2.
        return std::fflush(stdout) == 0 ? kExitSound : kExitTrouble;
    }
    if (options.version) {
        std::printf("zovdump (genzov) %s\n", ZOVDUMP_VERSION);
        return std::fflush(stdout) == 0 ? kExitSound : kExitTrouble;
    }
    // Keys and values go out byte for byte.
    TNux::SetBinaryMode(stdout);
    if (!options.getKeys.empty()) {
        // Only the first file named is used with --get.
        return GetValues(options.files.front(), options.getKeys);
    }
    int status = kExitSound;
    TStandardOutput output;
    for (const char* name : options.files) {
        // Starts at trouble so that running out of memory counts as status 2.
        int fileStatus = kExitTrouble;
        try {
            fileStatus = ShowFile(name, options.mode, output);
        } catch (const std::bad_alloc&) {
            Complain(name, "out of memory");
        }
        // After a write failure, further files are not shown, since their output could not go out.
        if (output.Failed()) {
            break;
        }
        // Keeps the highest status seen so far.
        status = fileStatus > status ? fileStatus : status;
    }
    // The flush and ferror catch write errors that stdio buffered after Write's fwrite calls
    // returned.
    if (output.Failed() || std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: write error on standard output\n", kProgram);
        return kExitTrouble;
    }
    return status;
}

}  // namespace

int main(int argc, char* argv[]) { return Run(argc, argv); }
