// The check that keeps a message text from being used as an unsafe format: when
// it says a text fits the arguments, the text is used as the format with exactly
// those arguments, and the sanitizers watch what printf reads.
#include <cstdio>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "toolkit/Format.h"

namespace {

char gScratch[256];

// The longest text a fitting format may print: its own bytes, and for each
// conversion a bounded field or the longest argument.
std::size_t LargestOutput(const std::string& format) {
    std::size_t conversions = 0;
    for (char c : format) {
        conversions += c == '%' ? 1 : 0;
    }
    return format.size() + conversions * (TNux::kLargestFieldWidth + 16);
}

void Use(const std::string& text, const char* kinds) {
    const char* format = text.c_str();
    if (!TNux::FormatFitsArguments(format, kinds)) {
        return;
    }
    std::string_view shape(kinds);
    int printed = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    if (shape.empty()) {
        printed = std::snprintf(gScratch, sizeof gScratch, format);
    } else if (shape == "s") {
        printed = std::snprintf(gScratch, sizeof gScratch, format, "text");
    } else if (shape == "d") {
        printed = std::snprintf(gScratch, sizeof gScratch, format, 7);
    } else if (shape == "sd") {
        printed = std::snprintf(gScratch, sizeof gScratch, format, "text", -1);
    } else if (shape == "dsd") {
        printed = std::snprintf(gScratch, sizeof gScratch, format, 305, "text", 2);
    }
#pragma GCC diagnostic pop
    // A text may hold a NUL byte; printf stops there, which only shortens it.
    FUZZ_CHECK(printed >= 0 && static_cast<std::size_t>(printed) <= LargestOutput(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string format(FuzzSupport::AsText(data, size));
    for (const char* kinds : {"", "s", "d", "sd", "dsd"}) {
        Use(format, kinds);
    }
    // "%%" and plain text fit every argument list.
    if (format.find('%') == std::string::npos) {
        FUZZ_CHECK(TNux::FormatFitsArguments(format.c_str(), "sd"));
    }
    return 0;
}
