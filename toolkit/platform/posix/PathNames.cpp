#include "toolkit/platform/PathNames.h"

#include "toolkit/platform/Win32.h"

// The stand-ins of the shell's path functions (win32-on-posix/ShellPaths.cpp) already
// take both separators.
namespace TNux {

char* FindFileName(const char* path) { return PathFindFileNameA(path); }

char* FindExtension(const char* path) { return PathFindExtensionA(path); }

bool RenameExtension(char* path, const char* extension) { return PathRenameExtensionA(path, extension) != FALSE; }

}  // namespace TNux
