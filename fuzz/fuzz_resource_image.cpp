// The resource image of a POSIX program file, which anyone who can edit the file
// controls: the image on its own, the image found inside a program file, the image
// appended behind one, and what is read out of it (string bundles through the
// string loader, the version resource through the version queries).
#include <cstring>
#include <string>

#include <zlib.h>

#include "fuzz/FuzzSupport.h"
#include "toolkit/VersionInfo.h"
#include "toolkit/platform/StringBundle.h"
#include "toolkit/platform/Win32.h"
#include "toolkit/platform/win32-on-posix/Module.h"
#include "toolkit/platform/win32-on-posix/ResourceImage.h"
#include "toolkit/platform/win32-on-posix/VersionResource.h"

namespace {

using TNux::Posix::TResourceImage;

constexpr char kImageMagic[] = "ZOVRSRC\x01";
constexpr char kProgramCode[] =
    "\x7F"
    "ELF program code";

void PutU32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

// An intact image whose payload is the bytes, so that mutations reach the entries.
std::string ImageAround(std::string_view payload) {
    std::string image(kImageMagic, 8);
    PutU32(image, static_cast<std::uint32_t>(payload.size()));
    PutU32(image, static_cast<std::uint32_t>(
                      crc32(0, reinterpret_cast<const Bytef*>(payload.data()), static_cast<uInt>(payload.size()))));
    image += payload;
    return image;
}

bool SameEntries(const TResourceImage& a, const TResourceImage& b) {
    if (a.Entries().size() != b.Entries().size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.Entries().size(); ++i) {
        const auto& x = a.Entries()[i];
        const auto& y = b.Entries()[i];
        if (x.type != y.type || x.language != y.language || x.name != y.name || x.data != y.data) {
            return false;
        }
    }
    return true;
}

void ReadEntries(const TResourceImage& image) {
    for (const auto& entry : image.Entries()) {
        if (entry.type == 6) {
            for (int index = 0; index < TNux::kStringsPerBundle; ++index) {
                TNux::TWideText text;
                TNux::DecodeStringBundleText(entry.data.data(), entry.data.size(), index, text);
            }
        } else if (entry.type == 16) {
            TNux::Posix::TVersionResource resource;
            if (TNux::Posix::TVersionResource::Parse(entry.data, resource)) {
                TNux::Posix::TVersionResource again;
                FUZZ_CHECK(TNux::Posix::TVersionResource::Parse(resource.Serialize(), again));
                FUZZ_CHECK(again.values == resource.values);
            }
        }
    }
}

// The program file at path seen through the module services.
void QueryProgram(const std::string& path, const TResourceImage& image) {
    TPosixModule program(path);
    char text[4096];
    for (const auto& entry : image.Entries()) {
        if (entry.type == 6 && entry.name >= 1 && entry.name <= TNux::kStringBundleCount) {
            for (int index = 0; index < TNux::kStringsPerBundle; ++index) {
                int length = LoadStringA(&program, static_cast<UINT>((entry.name - 1) * 16 + index), text,
                                         static_cast<int>(sizeof text));
                FUZZ_CHECK(length >= 0 && length < static_cast<int>(sizeof text));
                FUZZ_CHECK(std::strlen(text) <= static_cast<std::size_t>(length));
            }
        }
    }
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), nullptr);
    if (size > 0) {
        std::string block(size, '\0');
        if (GetFileVersionInfoA(path.c_str(), 0, size, &block[0])) {
            void* value = nullptr;
            UINT length = 0;
            VerQueryValueA(block.data(), "\\", &value, &length);
            VerQueryValueA(block.data(), "\\StringFileInfo\\041104b0\\Comments", &value, &length);
            VerQueryValueA(block.data(), "\\StringFileInfo\\041104b0\\FileVersion", &value, &length);
        }
    }
    TNux::GetVersionText(&program, " rel.", " beta", " debug");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes = FuzzSupport::AsText(data, size);
    TResourceImage image;
    std::size_t imageSize = 0;
    if (TResourceImage::Parse(data, size, image, &imageSize)) {
        FUZZ_CHECK(imageSize <= size);
        ReadEntries(image);
    }

    std::string intact = ImageAround(bytes);
    TResourceImage entries;
    if (TResourceImage::Parse(reinterpret_cast<const unsigned char*>(intact.data()), intact.size(), entries,
                              &imageSize)) {
        FUZZ_CHECK(imageSize == intact.size());
        ReadEntries(entries);
        std::string again = entries.Serialize();
        TResourceImage reread;
        FUZZ_CHECK(TResourceImage::Parse(reinterpret_cast<const unsigned char*>(again.data()), again.size(), reread));
        FUZZ_CHECK(SameEntries(entries, reread));
    }

    FuzzSupport::TScratch& scratch = FuzzSupport::TScratch::Get();
    // The bytes as a whole program file: a trailer at their end, or an image inside.
    std::string raw = scratch.Write("raw", bytes);
    TResourceImage found;
    TNux::Posix::LoadFileImage(raw.c_str(), found);
    QueryProgram(raw, found);

    // The intact image appended to a program, as a string-table load leaves it.
    std::string program =
        scratch.Write("program", std::string(kProgramCode) + intact + TNux::Posix::MakeTrailer(intact.size()));
    TResourceImage appended;
    if (TNux::Posix::LoadFileImage(program.c_str(), appended)) {
        QueryProgram(program, appended);
    }
    return 0;
}
