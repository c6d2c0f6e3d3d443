#include "zovdump/GetValues.h"

#include <cstdio>
#include <new>
#include <string>
#include <string_view>

#include "reader/ContainerReader.h"
#include "zovdump/FileBytes.h"
#include "zovdump/Views.h"

namespace {

constexpr int kExitFound = 0;
constexpr int kExitNotFound = 1;
constexpr int kExitTrouble = 2;

void Complain(const char* name, const std::string& text) {
    std::fprintf(stderr, "zovdump: %s: %s\n", DisplayName(name).c_str(), text.c_str());
}

// Matches each stored key against one wanted key as its pieces come, so that no
// key or value is ever held whole: a value may inflate far beyond the file.
class TKeyMatcher : public ZovReader::TPropertyVisitor {
public:
    explicit TKeyMatcher(std::string_view wanted) : wanted_(wanted) {}

    void KeyPiece(std::string_view bytes) override {
        if (matching_ && wanted_.substr(matched_, bytes.size()) == bytes) {
            matched_ += bytes.size();
        } else {
            matching_ = false;
        }
    }
    void KeyEnd() override { inValue_ = matching_ && matched_ == wanted_.size(); }
    void ValuePiece(std::string_view bytes) override {
        if (inValue_) {
            Value(bytes);
        }
    }
    void RecordEnd() override {
        if (inValue_) {
            found_ = true;
        }
        inValue_ = false;
        matching_ = true;
        matched_ = 0;
    }

    bool Found() const { return found_; }

protected:
    virtual void Value(std::string_view) {}

private:
    std::string_view wanted_;
    std::size_t matched_ = 0;
    bool matching_ = true;
    bool inValue_ = false;
    bool found_ = false;
};

// Writes the wanted key's value to standard output as it inflates.
class TValuePrinter : public TKeyMatcher {
public:
    using TKeyMatcher::TKeyMatcher;
    bool Failed() const { return failed_; }

protected:
    void Value(std::string_view bytes) override {
        if (!failed_ && std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
            failed_ = true;
        }
    }

private:
    bool failed_ = false;
};

int PrintValues(const char* name, const std::vector<const char*>& keys) {
    std::string bytes;
    bool more = false;
    std::string error;
    if (!ReadFileBytes(name, bytes, more, error)) {
        Complain(name, error);
        return kExitTrouble;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    ZovReader::TContainer container;
    ZovReader::TFault fault;
    if (!ZovReader::ReadContainer(data, bytes.size(), container, fault, nullptr, more)) {
        Complain(name, fault.text);
        return kExitNotFound;
    }
    // The file is sound: first every key is looked for, then the values are
    // printed, one pass for each, so that nothing is printed when one is absent.
    bool allFound = true;
    for (const char* key : keys) {
        TKeyMatcher matcher(key);
        ZovReader::ReadContainer(data, bytes.size(), container, fault, &matcher, more);
        if (!matcher.Found()) {
            Complain(name, "no property '" + EscapeForMessage(key) + "'");
            allFound = false;
        }
    }
    if (!allFound) {
        return kExitNotFound;
    }
    for (const char* key : keys) {
        TValuePrinter printer(key);
        ZovReader::ReadContainer(data, bytes.size(), container, fault, &printer, more);
        if (printer.Failed() || std::fputc('\n', stdout) == EOF) {
            break;
        }
    }
    if (std::ferror(stdout) || std::fflush(stdout) != 0) {
        std::fputs("zovdump: write error on standard output\n", stderr);
        return kExitTrouble;
    }
    return kExitFound;
}

}  // namespace

int GetValues(const char* name, const std::vector<const char*>& keys) {
    try {
        return PrintValues(name, keys);
    } catch (const std::bad_alloc&) {
        Complain(name, "out of memory");
        return kExitTrouble;
    }
}
