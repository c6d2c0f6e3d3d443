#include "generator/PropertySource.h"

#include <cstring>
#include <string_view>

#include "generator/PropertyReading.h"
#include "toolkit/platform/TextStream.h"

namespace {

// The reading without a watcher.
struct TNoWatch {
    static constexpr bool kWatching = false;
    bool Begin(std::string_view) { return true; }
    void See(const char*, std::size_t, std::size_t, TLineOutcome, std::string_view, std::string_view) {}
    void SkipMark() {}
    void End(TNux::TTextBlockReader&) {}
};

}  // namespace

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char* TrimRight(char* text) {
    text[PropertyReading::TrimmedLength(text, std::strlen(text))] = '\0';
    return text;
}

char* SkipBlanks(char* text) {
    while (IsBlank(*text)) {
        ++text;
    }
    return text;
}

void ReadProperties(std::FILE* stream, PropertyMap& properties) {
    TNoWatch none;
    PropertyReading::ReadWith(stream, properties, none);
}
