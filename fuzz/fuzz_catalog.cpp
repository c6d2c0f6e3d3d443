// Catalog lines, and the lookup of a message in the override file beside the
// program. Each line goes through the readers' steps, its decoded text must come
// back from the dump's encoding; then the input serves as the override file of a
// program and messages are built and printed from it.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "toolkit/CatalogLine.h"
#include "toolkit/Message.h"
#include "toolkit/ModuleInstance.h"
#include "toolkit/platform/TextStream.h"
#include "toolkit/platform/win32-on-posix/Module.h"

namespace {

// Ids the lookup is asked for: from the string table, one it lacks, and any the
// input names.
constexpr int kFixedIds[] = {101, 201, 300, 305, 999};

std::vector<long> ReadLines(std::string_view bytes) {
    std::vector<long> ids;
    FuzzSupport::TMemoryStream stream(bytes);
    char line[TNux::kCatalogLineBufferSize];
    while (TNux::ReadTextLine(line, sizeof line, stream.Get()) != nullptr) {
        TNux::CutAtNewline(line);
        FUZZ_CHECK(std::strchr(line, '\n') == nullptr);
        TNux::TCatalogFields fields;
        if (!TNux::SplitCatalogLine(line, fields)) {
            continue;
        }
        FUZZ_CHECK(fields.text >= line && fields.text <= line + std::strlen(line));
        if (TNux::IsStringTableLine(fields) && ids.size() < 4) {
            ids.push_back(fields.id);
        }
        TNux::DecodeNewlines(fields.text);
        std::string decoded(fields.text);
        std::string encoded = TNux::EncodeNewlines(decoded.c_str());
        FUZZ_CHECK(encoded.find('\n') == std::string::npos);
        std::vector<char> again(encoded.begin(), encoded.end());
        again.push_back('\0');
        TNux::DecodeNewlines(again.data());
        FUZZ_CHECK(decoded == again.data());
    }
    return ids;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::SilenceStandardOutput();
    // A program that is not there: its messages come from the override file, then
    // from the default string table.
    static TPosixModule program(FuzzSupport::TScratch::Get().PathOf("program"));
    ModuleInstance.SetHandle(&program);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes = FuzzSupport::AsText(data, size);
    std::vector<long> ids = ReadLines(bytes);

    FuzzSupport::TScratch::Get().Write("program.rc", bytes);
    for (int id : kFixedIds) {
        TMessage message(id);
        FUZZ_CHECK(message.GetText() != nullptr);
    }
    for (long id : ids) {
        TMessage message(static_cast<int>(id));
        FUZZ_CHECK(message.GetText() != nullptr);
    }
    // Whatever the texts ask for, printing them reads only the arguments given.
    TNux::PrintMessage(TNux::kMessageNoProperties);
    TNux::PrintMessage(TNux::kMessageUnknownOption, "-x");
    TNux::PrintMessage(TNux::kMessageCannotOpenFile, "out.zov", 2);
    TNux::PrintMessage(TNux::kMessageCannotWriteResource, 305, "program", 28);
    std::fflush(stdout);
    return 0;
}
