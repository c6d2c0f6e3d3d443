#include "PropertySource.h"

#include <cstring>

#include "platform/TextStream.h"

namespace {

// Editors that write a byte-order mark would otherwise hide it in the first key.
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr std::size_t kMarkSize = sizeof kByteOrderMark - 1;

// Applies one input line; the text is cut in place.
void ApplyLine(char* text, PropertyMap& properties) {
    // The text ends at the first NUL, line feed or '#'.
    text[std::strcspn(text, "\n#")] = '\0';
    char* equals = std::strchr(text, '=');
    if (equals == nullptr) {
        return;
    }
    *equals = '\0';
    char* key = SkipBlanks(TrimRight(text));
    char* value = SkipBlanks(TrimRight(equals + 1));
    if (*key == '\0' || *value == '\0') {
        return;
    }
    properties.Set(key, value);
}

// Reads up to the mark's size of the first line; returns the count read, NUL
// bytes included (the unread rest of the buffer keeps a non-NUL filler).
std::size_t ReadFirstBytes(char* line, std::FILE* stream) {
    std::memset(line, 0x7F, kMarkSize + 1);
    if (TNux::ReadTextLine(line, kMarkSize + 1, stream) == nullptr) {
        return 0;
    }
    std::size_t count = kMarkSize;
    while (line[count] != '\0') {
        --count;
    }
    return count;
}

}  // namespace

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char* TrimRight(char* text) {
    std::size_t length = std::strlen(text);
    while (length > 0 && IsBlank(text[length - 1])) {
        text[--length] = '\0';
    }
    return text;
}

char* SkipBlanks(char* text) {
    while (IsBlank(*text)) {
        ++text;
    }
    return text;
}

void ReadProperties(std::FILE* stream, PropertyMap& properties) {
    char line[kPropertyLineBufferSize];
    // The mark is read on its own, so that it does not take room from the first
    // line's 1023 bytes.
    std::size_t start = ReadFirstBytes(line, stream);
    if (start == kMarkSize && std::memcmp(line, kByteOrderMark, kMarkSize) == 0) {
        start = 0;
    } else if (start > 0 &&
               (line[start - 1] == '\n' || TNux::ReadTextLine(line + start, sizeof line - start, stream) == nullptr)) {
        ApplyLine(line, properties);
        start = 0;
    }
    // With start > 0 the first line is whole in the buffer, read in two steps.
    while (start > 0 || TNux::ReadTextLine(line, sizeof line, stream) != nullptr) {
        start = 0;
        ApplyLine(line, properties);
    }
}
