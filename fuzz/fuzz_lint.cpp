// zovlint's reading against genzov's: what zovlint takes as stored, line by line,
// must be what genzov's map holds after reading the same bytes without a watcher;
// every line genzov ignores although it holds text must carry a finding.
#include <map>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "generator/PropertySource.h"
#include "zovlint/Linter.h"

namespace {

using TPairs = std::map<std::string, std::string>;

TPairs Contents(const PropertyMap& properties) {
    TPairs pairs;
    properties.Visit([&pairs](std::string_view key, std::string_view value) {
        pairs.emplace(std::string(key), std::string(value));
    });
    return pairs;
}

void Lint(std::string_view bytes, bool notText) {
    FuzzSupport::TMemoryStream plain(bytes);
    PropertyMap genzov;
    ReadProperties(plain.Get(), genzov);

    TLintOptions options;
    std::string error;
    char program[] = "zovlint";
    char encoding[] = "--encoding=UTF-8";
    char noNotText[] = "-Wno-not-text";
    char* argv[] = {program, encoding, notText ? program : noNotText, nullptr};
    bool parsed = ParseLintOptions(notText ? 2 : 3, argv, options, error);
    if (!parsed) {
        std::fprintf(stderr, "%s\n", error.c_str());
    }
    FUZZ_CHECK(parsed);
    std::FILE* sink = std::fopen("/dev/null", "w");
    FUZZ_CHECK(sink != nullptr);
    std::vector<TLinter::TLedgerEntry> lines;
    std::vector<TFinding> findings;
    TLinter linter(options, sink);
    linter.KeepLedger(&lines, &findings);
    FuzzSupport::TMemoryStream watched(bytes);
    FUZZ_CHECK(linter.ReadSource(watched.Get(), "fuzz"));
    linter.Finish();
    std::fclose(sink);

    bool skipped = !findings.empty() && findings.front().check == TCheck::kNotText;
    if (skipped) {
        FUZZ_CHECK(lines.empty());
        return;
    }
    // The same map, and the same as the stored lines give in order.
    TPairs stored;
    for (const auto& line : lines) {
        if (line.outcome == TLineOutcome::kStored) {
            stored[line.key] = line.value;
        }
    }
    TPairs expected = Contents(genzov);
    FUZZ_CHECK(Contents(linter.Properties()) == expected);
    FUZZ_CHECK(stored == expected);

    // A silencing comment may hide a finding; without one, every ignored line
    // that holds text is named.
    if (bytes.find("zovlint:") != std::string_view::npos) {
        return;
    }
    for (const auto& line : lines) {
        if (line.outcome == TLineOutcome::kNoText || line.outcome == TLineOutcome::kStored) {
            continue;
        }
        bool named = false;
        for (const TFinding& finding : findings) {
            named = named || (finding.file != nullptr && finding.line == line.lineNumber);
        }
        FUZZ_CHECK(named);
    }
    for (const TFinding& finding : findings) {
        FUZZ_CHECK(finding.file == nullptr || (finding.line >= 1 && finding.column >= 1));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes = FuzzSupport::AsText(data, size);
    Lint(bytes, false);
    Lint(bytes, true);
    return 0;
}
