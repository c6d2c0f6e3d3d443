// What zovdump shows of one file read by the container reader. Each view appends
// its text to out; sound is the reader's verdict, fault its reason otherwise.
#pragma once

#include <string>

#include "reader/ContainerReader.h"

// The properties as source lines. Properties that no source line can carry are
// left out and described, one "property KEY: why" line each, in problems; false
// when there are any.
bool AppendSourceLines(const ZovReader::TContainer& container, std::string& out, std::string& problems);

// "NAME: OK (P properties, U bytes, N compressed)" or "NAME: reason".
void AppendCheckLine(const char* name, const ZovReader::TContainer& container, bool sound,
                     const ZovReader::TFault& fault, std::string& out);

// The header and chunk fields with their offsets, as far as they could be read,
// and the verdict.
void AppendInfo(const char* name, const ZovReader::TContainer& container, bool sound, const ZovReader::TFault& fault,
                std::string& out);

// The same as one JSON object on one line, with the properties when sound.
void AppendJson(const char* name, const ZovReader::TContainer& container, bool sound, const ZovReader::TFault& fault,
                std::string& out);

// Bytes that are not printable ASCII written as \xHH, for messages.
std::string EscapeForMessage(std::string_view bytes);
