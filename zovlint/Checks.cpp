/*
 * Holds the table of zovlint checks, each with its enum value, command-line name, severity,
 * whether it runs by default and a one-line description, plus lookups over it. InfoOf indexes the
 * table by the enum's value, so the rows must stay in TCheck order. FindCheck scans the rows by
 * name, and SeverityName gives a severity's lowercase word.
 */
#include "zovlint/Checks.h"

// Rows follow TCheck order, on which InfoOf relies; only encoding is off by default, and not-text,
// missing-required and no-properties are the errors.
const TCheckInfo kChecks[kCheckCount] = {
    {TCheck::kNoEquals, "no-equals", TSeverity::kWarning, true, "a line with text but no '=' is skipped"},
    {TCheck::kEmptyKey, "empty-key", TSeverity::kWarning, true, "a line with nothing before its '=' is skipped"},
    {TCheck::kEmptyValue, "empty-value", TSeverity::kWarning, true, "a line with nothing after its '=' is skipped"},
    {TCheck::kHashInValue, "hash-in-value", TSeverity::kWarning, true,
     "a '#' inside a value starts a comment: the value is cut there"},
    {TCheck::kSplitLine, "split-line", TSeverity::kWarning, true,
     "a line over 1023 bytes is cut; its tail is read as further lines"},
    {TCheck::kDuplicateKey, "duplicate-key", TSeverity::kWarning, true,
     "a key set again with another value: the later value wins"},
    {TCheck::kCarriageReturn, "carriage-return", TSeverity::kWarning, true,
     "a CR not followed by LF stays inside a key or value"},
    {TCheck::kByteOrderMark, "byte-order-mark", TSeverity::kWarning, true,
     "a byte-order mark after the start of a source becomes part of a key or value"},
    {TCheck::kNulByte, "nul-byte", TSeverity::kWarning, true, "a zero byte cuts its line there"},
    {TCheck::kEndOfText, "end-of-text", TSeverity::kWarning, true, "a 0x1A byte ends the source while bytes follow it"},
    {TCheck::kNotText, "not-text", TSeverity::kError, true,
     "a container or binary file given as a source: not read further"},
    {TCheck::kMissingRequired, "missing-required", TSeverity::kError, true,
     "name, vendor or type has no value after all sources"},
    {TCheck::kNoProperties, "no-properties", TSeverity::kError, true, "the sources give no usable property at all"},
    {TCheck::kEncoding, "encoding", TSeverity::kWarning, false,
     "a byte sequence not valid in the codeset given by --encoding"},
};

// The enum value is the row index: kSplitLine, value 4, picks the fifth row.
const TCheckInfo& InfoOf(TCheck check) { return kChecks[static_cast<std::size_t>(check)]; }

const TCheckInfo* FindCheck(std::string_view name) {
    // Compares names exactly, byte for byte, and returns the first row that matches.
    for (const TCheckInfo& info : kChecks) {
        if (name == info.name) {
            return &info;
        }
    }
    return nullptr;
}

const char* SeverityName(TSeverity severity) {
    switch (severity) {
        case TSeverity::kNote:
            return "note";
        case TSeverity::kWarning:
            return "warning";
        case TSeverity::kError:
            return "error";
    }
    // Reached only for a value outside the three enumerators, which then reads as "error".
    return "error";
}
