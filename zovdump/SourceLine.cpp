/*
 * Decides whether a property's key and value can be written as one source line that genzov would
 * read back unchanged, and writes that line when it can. TTextSummary::Add gathers, piece by
 * piece, the length, the first and last byte and whether a line feed, '#', 0x1A, zero byte or '='
 * occurs, so a text too long to keep can still be judged. PropertyLineProblem checks the key, then
 * '=' in the key, then the value, then the combined length. AppendSourceLine runs that check on
 * whole strings before appending anything, and DescribeLineProblem turns the result into message
 * text.
 */
#include "zovdump/SourceLine.h"

namespace {

// The three bytes of the UTF-8 byte-order mark.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Reports only the first problem that applies, in this fixed order: a text holding both '#' and a
// trailing tab gives kCommentSign. Empty comes first because first and last stay zero on an empty
// summary.
TLineProblem ProblemOf(const TTextSummary& text) {
    if (text.length == 0) {
        return TLineProblem::kEmpty;
    }
    if (text.lineFeed) {
        return TLineProblem::kLineFeed;
    }
    if (text.commentSign) {
        return TLineProblem::kCommentSign;
    }
    if (text.endOfText) {
        return TLineProblem::kEndOfText;
    }
    if (text.zeroByte) {
        return TLineProblem::kZeroByte;
    }
    // Only space and tab count as blanks here.
    if (IsBlank(text.first) || IsBlank(text.last)) {
        return TLineProblem::kBlankAtEdge;
    }
    return TLineProblem::kNone;
}

TTextSummary Summarize(std::string_view text) {
    TTextSummary summary;
    summary.Add(text);
    return summary;
}

}  // namespace

// Empty pieces return early so that first comes from the first non-empty piece: pieces "", " a",
// "b" give first ' ', last 'b', length 3.
void TTextSummary::Add(std::string_view piece) {
    if (piece.empty()) {
        return;
    }
    if (length == 0) {
        first = piece.front();
    }
    last = piece.back();
    length += piece.size();
    // Each flag is a sticky OR, so one occurrence in any piece marks the whole text.
    lineFeed = lineFeed || piece.find('\n') != std::string_view::npos;
    commentSign = commentSign || piece.find('#') != std::string_view::npos;
    endOfText = endOfText || piece.find('\x1A') != std::string_view::npos;
    zeroByte = zeroByte || piece.find('\0') != std::string_view::npos;
    equals = equals || piece.find('=') != std::string_view::npos;
}

TLineProblem PropertyLineProblem(const TTextSummary& key, const TTextSummary& value) {
    TLineProblem problem = ProblemOf(key);
    // The '=' test applies to the key alone: a value may hold '=', since only the first one splits
    // the line.
    if (problem == TLineProblem::kNone && key.equals) {
        problem = TLineProblem::kEqualsInKey;
    }
    if (problem == TLineProblem::kNone) {
        problem = ProblemOf(value);
    }
    // The 1 counts the '=' of the tightest form "key=value": a key of 500 and a value of 523 bytes
    // give 1024, one over the limit.
    if (problem == TLineProblem::kNone && key.length + 1 + value.length > kSourceLineLimit) {
        problem = TLineProblem::kTooLong;
    }
    return problem;
}

TLineProblem AppendSourceLine(std::string& out, std::string_view key, std::string_view value) {
    TLineProblem problem = PropertyLineProblem(Summarize(key), Summarize(value));
    if (problem != TLineProblem::kNone) {
        return problem;
    }
    // The 3 counts " = ": a key of 510 and a value of 511 bytes would make 1024 with blanks, so
    // "=" is used and the line is 1022 bytes.
    std::string_view equals = key.size() + 3 + value.size() > kSourceLineLimit ? "=" : " = ";
    out.append(key).append(equals).append(value);
    // value is non-empty here because an empty value was already rejected as kEmpty, so back() is
    // valid.
    if (value.back() == '\r') {
        out.push_back('\r');
    }
    out.push_back('\n');
    return TLineProblem::kNone;
}

// A key shorter than three bytes yields itself from substr, which cannot equal the three-byte
// mark, so the result is false.
bool NeedsLeadingEmptyLine(std::string_view firstKey) { return firstKey.substr(0, 3) == kByteOrderMark; }

// kNone breaks out of the switch and gets the empty string at the end.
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
