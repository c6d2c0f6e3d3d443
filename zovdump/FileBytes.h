// The whole contents of a file, or of standard input.
#pragma once

#include <string>

// Reads the named file ("-" for standard input, in binary mode) into bytes. False
// with the reason in error when it cannot be opened or read. Of a file larger than
// any container can be, only the first bytes past that size are read.
bool ReadFileBytes(const char* name, std::string& bytes, std::string& error);
