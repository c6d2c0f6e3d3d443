// JSON text for zovdump --json.
#pragma once

#include <string>
#include <string_view>

// Appends the bytes as a JSON string. Valid UTF-8 passes as it is (with the
// escapes JSON requires); each byte that is not part of valid UTF-8 is written as
// the escape \udcXX of the lone surrogate U+DC00 + byte, as Python's
// "surrogateescape" does, so every byte string has its own JSON text.
void AppendJsonString(std::string& out, std::string_view bytes);

// The same for bytes that come in pieces: each piece is written as far as it can
// be, and a UTF-8 sequence cut between two pieces waits for the rest.
class TJsonStringWriter {
public:
    void Begin(std::string& out);  // the opening quote
    void Add(std::string& out, std::string_view bytes);
    void End(std::string& out);  // what is left, and the closing quote

private:
    std::string pending_;
};
