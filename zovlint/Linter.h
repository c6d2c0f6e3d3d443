// zovlint's reading: genzov's own source reader with a watcher that turns what
// the reader does to each line into findings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "generator/PropertyMap.h"
#include "generator/PropertySource.h"
#include "zovlint/Findings.h"
#include "zovlint/Options.h"

class TLinter : private TSourceWatcher {
public:
    // Findings go to output, written in large chunks.
    TLinter(const TLintOptions& options, std::FILE* output);

    // Reads one source to its end, as genzov reads it, into the same map. name
    // must live as long as the linter. False after a read error.
    bool ReadSource(std::FILE* stream, const char* name);

    // The findings about the whole set of sources; writes out what is left.
    void Finish();

    // Writes out the findings so far (when a source could not be read).
    void Flush();

    // True when an error was found, or a warning under -Werror.
    bool Failed() const;

    // What genzov would store, for comparing.
    const PropertyMap& Properties() const { return properties; }

    // For tests: every input line as the linter took it, and every finding.
    struct TLedgerEntry {
        std::size_t lineNumber;
        TLineOutcome outcome;
        std::string key;
        std::string value;
    };
    void KeepLedger(std::vector<TLedgerEntry>* lines, std::vector<TFinding>* findings) {
        ledger = lines;
        findingLog = findings;
    }

private:
    bool Begin(std::string_view firstText) override;
    void See(const TInputLine& line) override;
    void End(bool bytesFollowEnd) override;

    // One part of a source line longer than an input line, kept until the line ends.
    struct TPart {
        TInputLine line;  // its views are not kept
        std::string bytes;
        std::size_t keyAt;
        std::size_t valueAt;
    };

    // Where a key was last set, by hashes of the key and the value.
    struct TSetting {
        std::uint64_t keyHash;
        std::uint64_t valueHash;
        std::size_t line;
        std::uint32_t source;
        std::uint32_t column;
    };

    bool On(TCheck check) const { return options.enabled[static_cast<std::size_t>(check)]; }
    void Report(TCheck check, std::size_t line, std::size_t column, std::string message);
    void ReportNote(TCheck check, std::uint32_t source, std::size_t line, std::size_t column, std::string message);
    void Emit(const TFinding& finding);

    void SeeWholeLine(const TInputLine* parts, std::size_t count);
    void SeePart(const TInputLine& part, bool continuation);
    void TakeDirective(const TInputLine& part);
    void CheckCarriageReturn(const TInputLine& part);
    void CheckStored(const TInputLine& part);
    void CheckDuplicate(const TInputLine& part);

    const TLintOptions& options;
    std::FILE* output;
    std::string chunk;
    PropertyMap properties;
    std::vector<const char*> sources;
    std::vector<TPart> pending;
    // The line after the latest part, and the column there (0-based).
    std::size_t nextLine = 1;
    std::size_t nextColumn = 0;
    // Checks silenced on one line by a comment.
    std::size_t silencedLine = 0;
    std::uint32_t silenced = 0;
    std::vector<TSetting> settings;
    std::size_t settingCount = 0;
    std::vector<TLedgerEntry>* ledger = nullptr;
    std::vector<TFinding>* findingLog = nullptr;
    std::size_t errors = 0;
    std::size_t warnings = 0;
};
