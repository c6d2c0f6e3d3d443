/*
 * Runs genzov's property reader over each source. As its TSourceWatcher, the linter is handed the
 * first text (Begin), each input line (See) and each line end (End), and it turns how the reader
 * treated each line into findings. A source line longer than one input line arrives in parts,
 * which See copies into pending until the line feed comes, so that SeeWholeLine checks the line as
 * a whole. SeePart checks each part by its outcome, and CheckStored adds the byte-order-mark and
 * duplicate-key checks. Report filters by enabled checks and comment directives, and Emit gathers
 * the text in chunk until Finish or Flush writes it.
 */
#include "zovlint/Linter.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include "zovlint/Codesets.h"

namespace {

// Emit writes chunk out only once it reaches this size, so many findings cost few writes.
constexpr std::size_t kChunkSize = 1 << 16;
// git's rule: a zero byte this early means a binary file.
constexpr std::size_t kBinaryProbe = 8000;
// Begin compares the first text against this id without its terminating null.
constexpr char kContainerId[] = "Uniform Plim File Format 1.00";
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
// A comment of the form '# zovlint: disable=A, B' silences checks A and B on the next line. These
// two words are what TakeDirective matches, with blanks allowed before each.
constexpr char kDirective[] = "zovlint:";
constexpr char kDisable[] = "disable=";

bool Blank(char c) { return c == ' ' || c == '\t'; }

// A part cut in mid-line has no line feed, and one that ends its line loses it here.
std::string_view WithoutLineFeed(std::string_view bytes) {
    if (!bytes.empty() && bytes.back() == '\n') {
        bytes.remove_suffix(1);
    }
    return bytes;
}

std::string Quoted(std::string_view text) {
    std::string out = "'";
    AppendQuoted(text, out);
    out += '\'';
    return out;
}

std::string Property(std::string_view key, std::string_view value) {
    std::string out = "'";
    AppendQuoted(key, out);
    out += " = ";
    AppendQuoted(value, out);
    out += '\'';
    return out;
}

// at must point inside part.bytes, since the difference is taken as an unsigned offset.
std::size_t Offset(const TInputLine& part, const char* at) { return static_cast<std::size_t>(at - part.bytes.data()); }

// 1-based column of at in the part's source line.
std::size_t ColumnOf(const TInputLine& part, const char* at) { return part.column + Offset(part, at) + 1; }

// A key hash of 0 marks an empty slot in settings, so a real hash of 0 is moved to 1.
std::uint64_t HashOf(std::string_view text) {
    std::uint64_t hash = std::hash<std::string_view>{}(text);
    return hash == 0 ? 1 : hash;
}

}  // namespace

TLinter::TLinter(const TLintOptions& options, std::FILE* output) : options(options), output(output) {
    chunk.reserve(kChunkSize);
}

bool TLinter::ReadSource(std::FILE* stream, const char* name) {
    // Every finding and note refers to the source by this pointer, and sources.back() is the
    // source now being read.
    sources.push_back(name);
    // Only per-source state is reset. properties and settings carry over, so all sources fill one
    // map and a key set in one source is a duplicate in the next.
    pending.clear();
    nextLine = 1;
    nextColumn = 0;
    silencedLine = 0;
    ReadProperties(stream, properties, *this);
    return !std::ferror(stream);
}

void TLinter::Finish() {
    // A count of 0 means no source stored any property, so the per-key checks below would only
    // repeat the same point.
    if (properties.Count() == 0) {
        Report(TCheck::kNoProperties, 0, 0, "the sources give no usable property: genzov writes no container");
    } else {
        // Each of these keys must have a value in the final map, and each missing one is its own
        // finding.
        for (const char* key : {"name", "vendor", "type"}) {
            if (properties.Get(key).empty()) {
                Report(TCheck::kMissingRequired, 0, 0,
                       std::string("the required key '") + key + "' has no value: genzov writes no container");
            }
        }
    }
    Flush();
}

void TLinter::Flush() {
    std::fwrite(chunk.data(), 1, chunk.size(), output);
    chunk.clear();
    std::fflush(output);
}

// Notes never count: Report counts only errors and warnings, and ReportNote counts nothing.
bool TLinter::Failed() const { return errors > 0 || (options.warningsAreErrors && warnings > 0); }

void TLinter::Emit(const TFinding& finding) {
    // The finding is logged before formatting, so tests can compare the findings themselves rather
    // than their text.
    if (findingLog != nullptr) {
        findingLog->push_back(finding);
    }
    AppendFinding(finding, options.format, chunk);
    if (chunk.size() >= kChunkSize) {
        std::fwrite(chunk.data(), 1, chunk.size(), output);
        chunk.clear();
    }
}

void TLinter::Report(TCheck check, std::size_t line, std::size_t column, std::string message) {
    if (!On(check)) {
        return;
    }
    // The whole-set checks have no line, so a directive never silences them and they carry a null
    // file.
    bool wholeSet = check == TCheck::kMissingRequired || check == TCheck::kNoProperties;
    // silenced is a bit mask indexed by check, and it applies only on silencedLine. Its initial 0
    // matches no line, because line numbers start at 1.
    if (!wholeSet && line == silencedLine && (silenced & (1u << static_cast<unsigned>(check))) != 0) {
        return;
    }
    TSeverity severity = InfoOf(check).severity;
    ++(severity == TSeverity::kError ? errors : warnings);
    Emit(TFinding{wholeSet ? nullptr : sources.back(), line, column, severity, check, std::move(message)});
}

void TLinter::ReportNote(TCheck check, std::uint32_t source, std::size_t line, std::size_t column,
                         std::string message) {
    // A note refers to an earlier source by index. It is not filtered by enabled checks or
    // directives, and it counts toward neither total.
    Emit(TFinding{sources[source], line, column, TSeverity::kNote, check, std::move(message)});
}

bool TLinter::Begin(std::string_view firstText) {
    // With kNotText off, even a container or a binary file goes on to be read as text.
    if (!On(TCheck::kNotText)) {
        return true;
    }
    constexpr std::size_t kIdSize = sizeof kContainerId - 1;
    if (firstText.substr(0, kIdSize) == std::string_view(kContainerId, kIdSize)) {
        Report(TCheck::kNotText, 1, 1,
               "this is a genzov container, not a text source: genzov would read its bytes as "
               "property lines; not read further");
        return false;
    }
    // Only the first kBinaryProbe bytes of firstText are searched for a zero byte.
    std::string_view probe = firstText.substr(0, kBinaryProbe);
    std::size_t zero = probe.find('\0');
    if (zero == std::string_view::npos) {
        return true;
    }
    // For a probe 'ab', line feed, 'cd', zero byte: zero is 5 and one line feed precedes it, so
    // line is 2. lineStart is 2, so column is 5 - 2 = 3.
    std::size_t line = 1 + static_cast<std::size_t>(std::count(probe.begin(), probe.begin() + zero, '\n'));
    std::size_t lineStart = probe.rfind('\n', zero);
    std::size_t column = lineStart == std::string_view::npos ? zero + 1 : zero - lineStart;
    Report(TCheck::kNotText, line, column,
           "a zero byte this early: a binary file, not a text source; not read further");
    return false;
}

void TLinter::See(const TInputLine& line) {
    // nextLine and nextColumn place the byte after this input line for End's 0x1A finding: after a
    // line feed that is the start of the next line, otherwise the column right after this part.
    bool lineEnds = !line.bytes.empty() && line.bytes.back() == '\n';
    if (lineEnds) {
        nextLine = line.lineNumber + 1;
        nextColumn = 0;
    } else {
        nextLine = line.lineNumber;
        nextColumn = line.column + line.bytes.size();
    }
    // In the common case a whole line arrives in one input line and is checked in place, without a
    // copy.
    if (pending.empty() && lineEnds) {
        SeeWholeLine(&line, 1);
        return;
    }
    // The reader's block moves on: the part is kept as a copy.
    auto offset = [&](std::string_view view) { return view.data() == nullptr ? 0 : Offset(line, view.data()); };
    pending.push_back(TPart{line, std::string(line.bytes), offset(line.key), offset(line.value)});
    // The part that holds the line feed completes the line, and End checks all pending parts
    // together.
    if (lineEnds) {
        End(false);
    }
}

void TLinter::End(bool bytesFollowEnd) {
    // Each part's views are rebuilt over its own copied bytes. These copies outlive the
    // SeeWholeLine call because pending is cleared only afterwards.
    if (!pending.empty()) {
        std::vector<TInputLine> parts;
        for (const TPart& part : pending) {
            TInputLine line = part.line;
            line.bytes = part.bytes;
            line.key = std::string_view(part.bytes.data() + part.keyAt, line.key.size());
            line.value = std::string_view(part.bytes.data() + part.valueAt, line.value.size());
            parts.push_back(line);
        }
        SeeWholeLine(parts.data(), parts.size());
        pending.clear();
    }
    // Any pending parts are checked as one line first, so the end-of-text finding comes after that
    // line's own findings. nextColumn is 0-based, hence the + 1.
    if (bytesFollowEnd) {
        Report(TCheck::kEndOfText, nextLine, nextColumn + 1,
               "a 0x1A byte ends the text here: genzov reads nothing after it");
    }
}

void TLinter::SeeWholeLine(const TInputLine* parts, std::size_t count) {
    std::size_t lineNumber = parts[0].lineNumber;
    // Every part is first checked on its own, and parts after the first count as continuations,
    // which changes directive handling and the no-'=' message.
    for (std::size_t i = 0; i < count; ++i) {
        SeePart(parts[i], i > 0);
    }
    if (count > 1 && On(TCheck::kSplitLine)) {
        // Parts at columns 0, 1023 and 2046, the last holding 100 bytes with its line feed, give
        // 2046 + 99 = 2145.
        std::size_t length = parts[count - 1].column + WithoutLineFeed(parts[count - 1].bytes).size();
        std::string message = "this line of " + std::to_string(length) + " bytes is read in parts of 1023: genzov ";
        if (parts[0].outcome == TLineOutcome::kStored) {
            message += "stores " + Property(parts[0].key, parts[0].value) + " from the first part";
        } else {
            message += "skips the first part";
        }
        std::string created;
        for (std::size_t i = 1; i < count; ++i) {
            if (parts[i].outcome == TLineOutcome::kStored) {
                created += created.empty() ? "" : ", ";
                created += Property(parts[i].key, parts[i].value);
            }
        }
        message += created.empty() ? ", and the rest creates no property" : ", and the rest creates " + created;
        // The finding points at the column where the second part begins.
        Report(TCheck::kSplitLine, lineNumber, parts[1].column + 1, std::move(message));
    }
    if (On(TCheck::kEncoding)) {
        // A multi-byte sequence can straddle two parts, so the parts are joined without their line
        // feeds before the codeset check, and a single part is checked as it is.
        std::string joined;
        std::string_view text = WithoutLineFeed(parts[0].bytes);
        if (count > 1) {
            for (std::size_t i = 0; i < count; ++i) {
                joined.append(WithoutLineFeed(parts[i].bytes));
            }
            text = joined;
        }
        std::size_t bad = FindInvalid(text, options.codeset);
        if (bad < text.size()) {
            std::string message = "a byte sequence not valid in ";
            message += options.codesetName;
            message += " begins here, with the byte " + Quoted(text.substr(bad, 1));
            // bad counts from the first part's start, so adding that part's column and 1 gives the
            // 1-based column in the source line.
            Report(TCheck::kEncoding, lineNumber, parts[0].column + bad + 1, std::move(message));
        }
    }
}

void TLinter::TakeDirective(const TInputLine& part) {
    std::string_view text = WithoutLineFeed(part.bytes);
    auto skipBlanks = [&] {
        while (!text.empty() && Blank(text.front())) {
            text.remove_prefix(1);
        }
    };
    skipBlanks();
    // Each step either matches and moves past its word or returns, leaving any earlier directive
    // in force.
    if (text.empty() || text.front() != '#') {
        return;
    }
    text.remove_prefix(1);
    skipBlanks();
    if (text.substr(0, sizeof kDirective - 1) != kDirective) {
        return;
    }
    text.remove_prefix(sizeof kDirective - 1);
    skipBlanks();
    if (text.substr(0, sizeof kDisable - 1) != kDisable) {
        return;
    }
    text.remove_prefix(sizeof kDisable - 1);
    std::uint32_t checks = 0;
    while (!text.empty()) {
        std::size_t comma = text.find(',');
        std::string_view name = text.substr(0, comma);
        while (!name.empty() && Blank(name.back())) {
            name.remove_suffix(1);
        }
        while (!name.empty() && Blank(name.front())) {
            name.remove_prefix(1);
        }
        // An unknown name is skipped without a finding, so a misspelt name silences nothing.
        if (const TCheckInfo* info = FindCheck(name)) {
            checks |= 1u << static_cast<unsigned>(info->check);
        }
        if (comma == std::string_view::npos) {
            break;
        }
        text.remove_prefix(comma + 1);
    }
    // A later directive replaces the earlier one, so only one line is silenced at a time.
    silencedLine = part.lineNumber + 1;
    silenced = checks;
}

void TLinter::SeePart(const TInputLine& part, bool continuation) {
    if (ledger != nullptr) {
        ledger->push_back(TLedgerEntry{part.lineNumber, part.outcome, std::string(part.key), std::string(part.value)});
    }
    std::string_view bytes = WithoutLineFeed(part.bytes);
    // textLength is where the reader stopped taking text in this part. The byte there, if any,
    // tells why: a zero byte, '#', or nothing, which stands as a line feed here.
    const std::size_t textLength = part.textLength;
    const char stop = textLength < bytes.size() ? bytes[textLength] : '\n';
    const std::size_t stopColumn = part.column + textLength + 1;
    if (stop == '\0' && On(TCheck::kNulByte)) {
        std::string message = "a zero byte cuts the line here: genzov ignores the " +
                              std::to_string(bytes.size() - textLength) + " bytes from it on";
        if (part.outcome == TLineOutcome::kStored) {
            message += " and stores " + Property(part.key, part.value);
        }
        Report(TCheck::kNulByte, part.lineNumber, stopColumn, std::move(message));
    }
    if (On(TCheck::kCarriageReturn)) {
        CheckCarriageReturn(part);
    }
    std::string_view text = bytes.substr(0, textLength);
    std::size_t equals = text.find('=');
    switch (part.outcome) {
        case TLineOutcome::kNoText:
            // Only the first part of a line can be a directive, and only when its text stopped at
            // '#'.
            if (!continuation && stop == '#') {
                TakeDirective(part);
            }
            return;
        case TLineOutcome::kNoEquals: {
            // The column skips leading blanks, so it points at the first byte of the part's text.
            std::size_t first = 0;
            while (Blank(text[first])) {
                ++first;
            }
            Report(TCheck::kNoEquals, part.lineNumber, part.column + first + 1,
                   continuation ? "this part of the line holds no '=': genzov skips it"
                                : "no '=' in this line: genzov skips it");
            return;
        }
        case TLineOutcome::kEmptyKey:
            Report(TCheck::kEmptyKey, part.lineNumber, part.column + equals + 1,
                   "nothing before '=': genzov skips the line");
            return;
        case TLineOutcome::kEmptyValue:
            // A '#' right after '=' leaves the value empty, which is reported as a '#' problem
            // rather than as an empty value.
            if (stop == '#') {
                Report(TCheck::kHashInValue, part.lineNumber, stopColumn,
                       "'#' starts a comment here and leaves " + Quoted(part.key) +
                           " without a value: genzov skips the line");
            } else {
                Report(TCheck::kEmptyValue, part.lineNumber, part.column + equals + 1,
                       "nothing after '=': genzov skips the line of " + Quoted(part.key));
            }
            return;
        case TLineOutcome::kStored:
            // Only a '#' that directly follows a non-blank byte is reported: 'k=v#c' is, 'k=v #c'
            // is not.
            if (stop == '#' && !Blank(bytes[textLength - 1])) {
                Report(TCheck::kHashInValue, part.lineNumber, stopColumn,
                       "'#' starts a comment here: genzov stores " + Property(part.key, part.value));
            }
            CheckStored(part);
            return;
    }
}

void TLinter::CheckCarriageReturn(const TInputLine& part) {
    std::string_view bytes = WithoutLineFeed(part.bytes);
    // Only the first CR in the part is examined.
    std::size_t cr = bytes.find('\r');
    if (cr == std::string_view::npos) {
        return;
    }
    const char* at = bytes.data() + cr;
    bool stored = part.outcome == TLineOutcome::kStored;
    auto inside = [&](std::string_view field) { return at >= field.data() && at < field.data() + field.size(); };
    if (stored && (inside(part.key) || inside(part.value))) {
        Report(TCheck::kCarriageReturn, part.lineNumber, cr + part.column + 1,
               "a CR without LF stays in the property: genzov stores " + Property(part.key, part.value));
        return;
    }
    // A CR in a comment or an ignored line hides what follows it from a reader
    // who takes it for a line end.
    std::string_view rest = bytes.substr(cr + 1);
    // A CR followed only by blanks and CRs hides nothing, so it is not reported.
    if (rest.find_first_not_of(" \t\r") == std::string_view::npos) {
        return;
    }
    std::string message = "a CR without LF does not end the line: genzov reads what follows as the same line";
    if (stored) {
        message += " and stores " + Property(part.key, part.value);
    }
    Report(TCheck::kCarriageReturn, part.lineNumber, cr + part.column + 1, std::move(message));
}

void TLinter::CheckStored(const TInputLine& part) {
    if (On(TCheck::kByteOrderMark)) {
        for (std::string_view field : {part.key, part.value}) {
            std::size_t mark = field.find(kByteOrderMark);
            if (mark != std::string_view::npos) {
                Report(TCheck::kByteOrderMark, part.lineNumber, ColumnOf(part, field.data() + mark),
                       "a byte-order mark here becomes part of the property: genzov stores " +
                           Property(part.key, part.value));
                break;
            }
        }
    }
    if (On(TCheck::kDuplicateKey)) {
        CheckDuplicate(part);
    }
}

void TLinter::CheckDuplicate(const TInputLine& part) {
    // The open-addressing table is kept at most half full. Before an insert could pass that, it
    // grows to at least 1024 slots or to double its size, always a power of two so that masking
    // works, and all entries are placed again by linear probing.
    if (settingCount * 2 >= settings.size()) {
        std::vector<TSetting> grown(std::max<std::size_t>(1024, settings.size() * 2), TSetting{0, 0, 0, 0, 0});
        for (const TSetting& setting : settings) {
            if (setting.keyHash != 0) {
                std::size_t at = setting.keyHash & (grown.size() - 1);
                while (grown[at].keyHash != 0) {
                    at = (at + 1) & (grown.size() - 1);
                }
                grown[at] = setting;
            }
        }
        settings.swap(grown);
    }
    std::uint64_t keyHash = HashOf(part.key);
    std::uint64_t valueHash = HashOf(part.value);
    std::size_t at = keyHash & (settings.size() - 1);
    // Probing stops at the key's slot or at the first empty one. Equal hashes count as the same
    // key, and the key text itself is not compared.
    while (settings[at].keyHash != 0 && settings[at].keyHash != keyHash) {
        at = (at + 1) & (settings.size() - 1);
    }
    TSetting& setting = settings[at];
    auto source = static_cast<std::uint32_t>(sources.size() - 1);
    auto column = static_cast<std::uint32_t>(ColumnOf(part, part.key.data()));
    if (setting.keyHash == 0) {
        setting = TSetting{keyHash, valueHash, part.lineNumber, source, column};
        ++settingCount;
        return;
    }
    // Setting the same value again is not reported, but the slot still moves to this line.
    if (setting.valueHash != valueHash) {
        std::string message = Quoted(part.key) + " is set again: genzov keeps the later value, " + Quoted(part.value) +
                              ", and drops the one set at " + sources[setting.source] + ":" +
                              std::to_string(setting.line);
        // Report applies the directive by itself. This repeated test only keeps the note about the
        // earlier setting from appearing when the finding was silenced.
        bool silencedHere =
            part.lineNumber == silencedLine && (silenced & (1u << static_cast<unsigned>(TCheck::kDuplicateKey))) != 0;
        Report(TCheck::kDuplicateKey, part.lineNumber, column, std::move(message));
        if (!silencedHere) {
            ReportNote(TCheck::kDuplicateKey, setting.source, setting.line, setting.column,
                       "the earlier value of " + Quoted(part.key) + " was set here");
        }
    }
    // The slot now records this setting, so the next duplicate refers to this line.
    setting = TSetting{keyHash, valueHash, part.lineNumber, source, column};
}
