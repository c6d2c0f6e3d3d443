// The check that keeps a message text from being used as an unsafe format: when
// it says a text fits the arguments, the text is used as the format with exactly
// those arguments, and the sanitizers watch what printf reads.
#include <cstdio>
#include <string>

#include "Format.h"
#include "FuzzSupport.h"

namespace {

char gScratch[256];

void Use(const char* format, const char* kinds) {
    if (!TNux::FormatFitsArguments(format, kinds)) {
        return;
    }
    std::string_view shape(kinds);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    if (shape.empty()) {
        std::snprintf(gScratch, sizeof gScratch, format);
    } else if (shape == "s") {
        std::snprintf(gScratch, sizeof gScratch, format, "text");
    } else if (shape == "d") {
        std::snprintf(gScratch, sizeof gScratch, format, 7);
    } else if (shape == "sd") {
        std::snprintf(gScratch, sizeof gScratch, format, "text", -1);
    } else if (shape == "dsd") {
        std::snprintf(gScratch, sizeof gScratch, format, 305, "text", 2);
    }
#pragma GCC diagnostic pop
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string format(FuzzSupport::AsText(data, size));
    for (const char* kinds : {"", "s", "d", "sd", "dsd"}) {
        Use(format.c_str(), kinds);
    }
    // "%%" and plain text fit every argument list.
    if (format.find('%') == std::string::npos) {
        FUZZ_CHECK(TNux::FormatFitsArguments(format.c_str(), "sd"));
    }
    return 0;
}
