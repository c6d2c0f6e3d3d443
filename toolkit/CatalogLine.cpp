#include "toolkit/CatalogLine.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "toolkit/platform/Win32.h"

namespace TNux {

namespace {

// Reads as strtol does into a 32-bit long, saturating out of range, whatever the
// width of long here: both builds then take and skip the same lines.
bool ReadNumber(char*& at, int base, long& value) {
    char* end = nullptr;
    long long wide = std::strtoll(at, &end, base);
    if (wide > INT32_MAX) {
        wide = INT32_MAX;
    } else if (wide < INT32_MIN) {
        wide = INT32_MIN;
    }
    value = static_cast<long>(wide);
    if (*end != '\t') {
        return false;
    }
    at = end + 1;
    return true;
}

// True when text begins with a two-byte character of the codeset (ANSI code page).
bool StartsPair(const char* text) { return IsDBCSLeadByte(static_cast<BYTE>(*text)) && text[1] != '\0'; }

}  // namespace

bool SplitCatalogLine(char* line, TCatalogFields& fields) {
    char* at = line;
    if (!ReadNumber(at, 16, fields.language) || !ReadNumber(at, 10, fields.resourceType) ||
        !ReadNumber(at, 10, fields.id)) {
        return false;
    }
    fields.text = at;
    return true;
}

bool IsStringTableLine(const TCatalogFields& fields) {
    return fields.language == kCatalogLanguage && (fields.resourceType & 0xFFFF) == kCatalogResourceType;
}

void CutAtNewline(char* line) {
    char* newline = std::strchr(line, '\n');
    if (newline != nullptr) {
        *newline = '\0';
    }
}

void DecodeNewlines(char* text) {
    char* to = text;
    for (const char* from = text; *from != '\0'; ++from) {
        if (StartsPair(from)) {
            // A backslash that ends a character of the codeset starts no escape.
            *to++ = *from++;
            *to++ = *from;
        } else if (from[0] == '\\' && from[1] == 'n') {
            *to++ = '\n';
            ++from;
        } else {
            *to++ = *from;
        }
    }
    *to = '\0';
}

std::string EncodeNewlines(const char* text) {
    std::string encoded;
    for (const char* at = text; *at != '\0'; ++at) {
        if (StartsPair(at) && at[1] != '\n') {
            encoded += *at++;
            encoded += *at;
        } else if (*at == '\n') {
            encoded += "\\n";
        } else {
            encoded += *at;
        }
    }
    return encoded;
}

}  // namespace TNux
