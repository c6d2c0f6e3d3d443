// The string-table load (-sw): the input is read as catalog lines and becomes the
// string table of a program file. Afterwards the program's string loader must find
// the last text given for each id, and the program keeps its version resource.
#include <cstring>
#include <map>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "toolkit/CatalogLine.h"
#include "toolkit/StringTable.h"
#include "toolkit/platform/StringBundle.h"
#include "toolkit/platform/TextStream.h"
#include "toolkit/platform/win32-on-posix/Codeset.h"
#include "toolkit/platform/win32-on-posix/Module.h"
#include "toolkit/platform/win32-on-posix/ResourceImage.h"

namespace {

std::string gProgram;

// The texts the load is expected to store, by the id the loader will use.
std::map<WORD, std::string> ExpectedTexts(std::string_view bytes) {
    std::map<WORD, std::string> texts;
    FuzzSupport::TMemoryStream stream(bytes);
    char line[TNux::kCatalogLineBufferSize];
    while (TNux::ReadTextLine(line, sizeof line, stream.Get()) != nullptr) {
        TNux::CutAtNewline(line);
        TNux::TCatalogFields fields;
        if (!TNux::SplitCatalogLine(line, fields) || !TNux::IsStringTableLine(fields) || fields.id == 0) {
            continue;
        }
        TNux::DecodeNewlines(fields.text);
        std::u16string wide;
        if (TNux::Posix::LocaleToWide(fields.text, std::strlen(fields.text), wide)) {
            texts[static_cast<WORD>(fields.id)] = fields.text;
        }
    }
    return texts;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::SilenceStandardOutput();
    const TNux::Posix::TResourceImage& defaults = TNux::Posix::BuiltinImage();
    std::string image = defaults.Serialize();
    gProgram = std::string(
                   "\x7F"
                   "ELF program code") +
               image + TNux::Posix::MakeTrailer(image.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes = FuzzSupport::AsText(data, size);
    std::string path = FuzzSupport::TScratch::Get().Write("program", gProgram);
    {
        FuzzSupport::TMemoryStream in(bytes);
        FUZZ_CHECK(TNux::LoadStringTable(path.c_str(), in.Get()));
    }

    TNux::Posix::TResourceImage image;
    FUZZ_CHECK(TNux::Posix::LoadFileImage(path.c_str(), image));
    FUZZ_CHECK(image.Find(16, 1, 0) != nullptr);

    TPosixModule program(path);
    static char text[8192];
    for (const auto& [id, expected] : ExpectedTexts(bytes)) {
        int length = LoadStringA(&program, id, text, static_cast<int>(sizeof text));
        // An empty text counts as none.
        FUZZ_CHECK(expected.empty() ? length == 0 : std::string(text, static_cast<std::size_t>(length)) == expected);
    }
    return 0;
}
