// The checks zovlint knows: one table of names, severities and descriptions.
#pragma once

#include <cstddef>
#include <string_view>

enum class TSeverity { kNote, kWarning, kError };

enum class TCheck {
    kNoEquals,
    kEmptyKey,
    kEmptyValue,
    kHashInValue,
    kSplitLine,
    kDuplicateKey,
    kCarriageReturn,
    kByteOrderMark,
    kNulByte,
    kEndOfText,
    kNotText,
    kMissingRequired,
    kNoProperties,
    kEncoding,
};

struct TCheckInfo {
    TCheck check;
    const char* name;
    TSeverity severity;
    bool onByDefault;
    const char* description;
};

constexpr std::size_t kCheckCount = 14;

// Every check, in the order --list-checks shows them.
extern const TCheckInfo kChecks[kCheckCount];

const TCheckInfo& InfoOf(TCheck check);

// The check named name, or null.
const TCheckInfo* FindCheck(std::string_view name);

const char* SeverityName(TSeverity severity);
