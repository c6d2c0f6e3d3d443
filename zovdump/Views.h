// What zovdump shows of one file read by the container reader. Each view appends
// its text to out; sound is the reader's verdict, fault its reason otherwise. The
// properties are shown by visitors that the reader feeds in a second pass, once the
// file is known to be sound, so that no view holds a whole payload.
#pragma once

#include <string>
#include <string_view>

#include "reader/ContainerReader.h"
#include "zovdump/Json.h"
#include "zovdump/SourceLine.h"

// Where the text of a streamed view goes, in order.
class TViewOutput {
public:
    virtual ~TViewOutput() = default;
    virtual void Write(std::string_view text) = 0;
};

// A property that no source line can carry: its key (only its start when the key
// is longer than any line) and why.
struct TLineFinding {
    std::string key;
    bool keyWhole = true;
    TLineProblem problem = TLineProblem::kNone;
};

// Takes the findings of the source-line view, in stored order.
class TFindingSink {
public:
    virtual ~TFindingSink() = default;
    virtual void Found(const TLineFinding& finding) = 0;
};

// The properties as source lines. A property that no source line can carry is left
// out and passed to findings.
class TSourceLineView : public ZovReader::TPropertyVisitor {
public:
    TSourceLineView(TViewOutput& output, TFindingSink& findings) : output_(output), findings_(findings) {}

    void KeyPiece(std::string_view bytes) override;
    void KeyEnd() override {}
    void ValuePiece(std::string_view bytes) override;
    void RecordEnd() override;

    // Writes what is left; true when every property was written.
    bool Finish();

private:
    TViewOutput& output_;
    TFindingSink& findings_;
    std::string text_;
    std::string key_;  // held up to one byte past the longest line
    std::string value_;
    TTextSummary keySummary_;
    TTextSummary valueSummary_;
    bool first_ = true;
    bool all_ = true;
};

// The properties of --json, [key, value] pairs, streamed.
class TJsonPropertyView : public ZovReader::TPropertyVisitor {
public:
    explicit TJsonPropertyView(TViewOutput& output) : output_(output) {}

    void KeyPiece(std::string_view bytes) override;
    void KeyEnd() override;
    void ValuePiece(std::string_view bytes) override;
    void RecordEnd() override;

    // Writes what is left.
    void Finish();

private:
    void StartRecord();

    TViewOutput& output_;
    std::string text_;
    TJsonStringWriter writer_;
    bool inRecord_ = false;
    bool first_ = true;
};

// A file name as lines of text show it: as it is, or as a JSON string when it holds
// a control byte, so that no name can break or forge a line.
std::string DisplayName(std::string_view name);

// "NAME: OK (P properties, U bytes, N compressed)" or "NAME: reason".
void AppendCheckLine(const char* name, const ZovReader::TContainer& container, bool sound,
                     const ZovReader::TFault& fault, std::string& out);

// "NAME: cannot read".
void AppendUnreadableCheckLine(const char* name, std::string& out);

// The header and chunk fields with their offsets, as far as they could be read,
// and the verdict.
void AppendInfo(const char* name, const ZovReader::TContainer& container, bool sound, const ZovReader::TFault& fault,
                std::string& out);

// The same shape for a file that cannot be read: its name and the error.
void AppendUnreadableInfo(const char* name, const std::string& error, std::string& out);

// The same as one JSON object on one line. Of a sound container, only the start:
// the properties follow through TJsonPropertyView, which closes the object.
void AppendJson(const char* name, const ZovReader::TContainer& container, bool sound, const ZovReader::TFault& fault,
                std::string& out);

// {"file":NAME,"sound":false,"error":ERROR} for a file that cannot be read.
void AppendUnreadableJson(const char* name, const std::string& error, std::string& out);

// Bytes that are not printable ASCII written as \xHH, for messages.
std::string EscapeForMessage(std::string_view bytes);
