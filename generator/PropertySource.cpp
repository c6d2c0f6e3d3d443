#include "generator/PropertySource.h"

#include <cstring>
#include <exception>
#include <functional>
#include <string_view>
#include <system_error>
#include <thread>

#include "generator/PropertyReading.h"
#include "toolkit/platform/InterruptCleanup.h"
#include "toolkit/platform/TextParts.h"
#include "toolkit/platform/TextStream.h"

namespace {

// The reading without a watcher.
struct TNoWatch {
    static constexpr bool kWatching = false;
    bool Begin(std::string_view) { return true; }
    void See(const char*, std::size_t, std::size_t, TLineOutcome, std::string_view, std::string_view) {}
    void SkipMark() {}
    template <typename Reader>
    void End(Reader&) {}
};

// Reads a part of a source into properties; an exception it meets is kept for
// the thread that waits for it.
void ReadPart(TNux::TTextPart& part, bool atStart, PropertyMap& properties, std::exception_ptr& failure) {
    try {
        TNoWatch none;
        PropertyReading::ReadFrom(part, atStart, properties, none);
    } catch (...) {
        failure = std::current_exception();
    }
}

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

bool ReadNamedSource(std::FILE* stream, PropertyMap& properties, std::uint64_t inPartsFrom) {
    TNux::TTextPart first;
    TNux::TTextPart second;
    if (!TNux::SplitText(stream, inPartsFrom, first, second)) {
        ReadProperties(stream, properties);
        return !std::ferror(stream);
    }
    // The second part goes into a map of its own, put behind the first part's
    // properties as if each had been set after them.
    PropertyMap later;
    std::exception_ptr laterFailure;
    std::thread thread;
    TNux::BlockInterruptsForThreadStart();
    try {
        thread = std::thread(ReadPart, std::ref(second), false, std::ref(later), std::ref(laterFailure));
    } catch (const std::system_error&) {
        // Both parts are then read here, one after the other.
    }
    TNux::UnblockInterruptsAfterThreadStart();
    std::exception_ptr firstFailure;
    ReadPart(first, true, properties, firstFailure);
    if (thread.joinable()) {
        thread.join();
    } else if (firstFailure == nullptr && !first.Failed() && !first.EndedByMark()) {
        ReadPart(second, false, later, laterFailure);
    }
    if (firstFailure != nullptr) {
        std::rethrow_exception(firstFailure);
    }
    if (first.Failed()) {
        return false;
    }
    // A 0x1A byte in the first part ended the text: the second holds none of it.
    if (first.EndedByMark()) {
        return true;
    }
    if (laterFailure != nullptr) {
        std::rethrow_exception(laterFailure);
    }
    if (second.Failed()) {
        return false;
    }
    properties.Append(later);
    return true;
}
