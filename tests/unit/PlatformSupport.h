// Test helpers whose answer depends on the platform; posix/ and win32/ implement them.
#pragma once

#include <cstdio>
#include <string>

namespace TestSupport {

// The running test program's own path.
std::string SelfPath();

// A new, empty directory under the system's temporary directory; empty on failure.
std::string MakeScratchDirectory();

// True when the program's texts can be compared with Native forms of the UTF-8
// texts: a UTF-8 locale on POSIX; on Windows an ANSI code page that holds the
// Japanese texts (932 or UTF-8).
bool TextsAreComparable();

// Puts a stream into the C runtime's text mode where the platform has one.
void UseTextMode(std::FILE* stream);

// A UTF-8 text as the program prints it: converted into the ANSI code page on
// Windows, unchanged elsewhere.
std::string Native(const std::string& utf8);

// Program file bytes: the code, then the serialized resource image appended with
// its trailer (the POSIX layer's own resource store).
std::string WithAppendedImage(const std::string& code, const std::string& image);

}  // namespace TestSupport
