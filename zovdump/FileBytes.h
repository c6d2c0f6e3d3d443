// The bytes of a file, or of standard input, as far as a container can reach.
#pragma once

#include <string>

// Reads the named file ("-" for standard input, in binary mode) into bytes: its
// 36-byte header, and only when that begins as a container's does, as many bytes as
// the header's length says plus one, to see whether the file ends there. more is
// true when reading stopped before the end of the file. False with the reason in
// error when it cannot be opened or read.
bool ReadFileBytes(const char* name, std::string& bytes, bool& more, std::string& error);
