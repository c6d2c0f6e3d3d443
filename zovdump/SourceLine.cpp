#include "SourceLine.h"

namespace {

constexpr char kBlanks[] = " \t";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool HasBlankAtEdge(std::string_view text) {
    return text.find_first_of(kBlanks) == 0 || text.find_last_of(kBlanks) == text.size() - 1;
}

TLineProblem ProblemOf(std::string_view text) {
    if (text.empty()) {
        return TLineProblem::kEmpty;
    }
    if (text.find('\n') != std::string_view::npos) {
        return TLineProblem::kLineFeed;
    }
    if (text.find('#') != std::string_view::npos) {
        return TLineProblem::kCommentSign;
    }
    if (text.find('\x1A') != std::string_view::npos) {
        return TLineProblem::kEndOfText;
    }
    if (text.find('\0') != std::string_view::npos) {
        return TLineProblem::kZeroByte;
    }
    if (HasBlankAtEdge(text)) {
        return TLineProblem::kBlankAtEdge;
    }
    return TLineProblem::kNone;
}

}  // namespace

TLineProblem AppendSourceLine(std::string& out, std::string_view key, std::string_view value) {
    TLineProblem problem = ProblemOf(key);
    if (problem == TLineProblem::kNone && key.find('=') != std::string_view::npos) {
        problem = TLineProblem::kEqualsInKey;
    }
    if (problem == TLineProblem::kNone) {
        problem = ProblemOf(value);
    }
    if (problem != TLineProblem::kNone) {
        return problem;
    }
    std::string_view equals = " = ";
    if (key.size() + equals.size() + value.size() > kSourceLineLimit) {
        equals = "=";
        if (key.size() + equals.size() + value.size() > kSourceLineLimit) {
            return TLineProblem::kTooLong;
        }
    }
    out.append(key).append(equals).append(value);
    if (value.back() == '\r') {
        out.push_back('\r');
    }
    out.push_back('\n');
    return TLineProblem::kNone;
}

bool NeedsLeadingEmptyLine(std::string_view firstKey) { return firstKey.substr(0, 3) == kByteOrderMark; }

const char* DescribeLineProblem(TLineProblem problem) {
    switch (problem) {
        case TLineProblem::kNone:
            break;
        case TLineProblem::kEmpty:
            return "an empty key or value cannot be written as a source line";
        case TLineProblem::kLineFeed:
            return "a line feed cannot be written in a source line";
        case TLineProblem::kCommentSign:
            return "a '#' cannot be written in a source line (it starts a comment)";
        case TLineProblem::kEndOfText:
            return "a 0x1A byte cannot be written in a source line (it ends the input)";
        case TLineProblem::kZeroByte:
            return "a zero byte cannot be written in a source line";
        case TLineProblem::kEqualsInKey:
            return "a key with '=' cannot be written in a source line";
        case TLineProblem::kBlankAtEdge:
            return "blanks at either end of a key or value cannot be written in a source line";
        case TLineProblem::kTooLong:
            return "the property is too long for one source line of 1023 bytes";
    }
    return "";
}
