#include "GetValues.h"

#include <cstdio>
#include <new>
#include <string_view>

#include "FileBytes.h"
#include "Views.h"

namespace {

constexpr int kExitFound = 0;
constexpr int kExitNotFound = 1;
constexpr int kExitTrouble = 2;

void Complain(const char* name, const std::string& text) {
    std::fprintf(stderr, "zovdump: %s: %s\n", name, text.c_str());
}

int PrintValues(const char* name, const std::vector<const char*>& keys) {
    std::string bytes;
    std::string error;
    if (!ReadFileBytes(name, bytes, error)) {
        Complain(name, error);
        return kExitTrouble;
    }
    ZovReader::TContainer container;
    ZovReader::TFault fault;
    if (!ZovReader::ReadContainer(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), container,
                                  fault)) {
        Complain(name, fault.text);
        return kExitNotFound;
    }
    std::string out;
    std::vector<const char*> missing;
    if (!AppendValues(container, keys, out, missing)) {
        for (const char* key : missing) {
            Complain(name, "no property '" + EscapeForMessage(key) + "'");
        }
        return kExitNotFound;
    }
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
        std::fputs("zovdump: write error on standard output\n", stderr);
        return kExitTrouble;
    }
    return kExitFound;
}

}  // namespace

bool AppendValues(const ZovReader::TContainer& container, const std::vector<const char*>& keys, std::string& out,
                  std::vector<const char*>& missing) {
    std::string values;
    for (const char* key : keys) {
        const ZovReader::TProperty* found = nullptr;
        for (const ZovReader::TProperty& property : container.properties) {
            if (property.key == std::string_view(key)) {
                found = &property;
                break;
            }
        }
        if (found == nullptr) {
            missing.push_back(key);
            continue;
        }
        values.append(found->value).push_back('\n');
    }
    if (!missing.empty()) {
        return false;
    }
    out += values;
    return true;
}

int GetValues(const char* name, const std::vector<const char*>& keys) {
    try {
        return PrintValues(name, keys);
    } catch (const std::bad_alloc&) {
        Complain(name, "out of memory");
        return kExitTrouble;
    }
}
