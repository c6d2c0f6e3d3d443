/*
 * Opens files through CreateFileA, with null standing for no handle. Open closes any held file and
 * makes one attempt. If an open-existing attempt fails, it retries with the name put in place of
 * the program's file name. Any other failed disposition makes the parent directories, then retries
 * once. Writes ask the fileFaults hook first. The path helpers copy into MAX_PATH buffers and find
 * the last separator of either kind.
 */
#include "toolkit/File.h"

#include <cstring>

#include "toolkit/FileFaults.h"
#include "toolkit/ModuleInstance.h"
#include "toolkit/platform/PathNames.h"

namespace {

constexpr DWORD kProgramPathSize = 1024;

HANDLE Attempt(const char* name, DWORD access, DWORD shareMode, DWORD disposition, DWORD flags, HANDLE templateFile) {
    HANDLE handle = CreateFileA(name, access, shareMode, nullptr, disposition, flags, templateFile);
    // Turning INVALID_HANDLE_VALUE into null keeps the one "no handle" value that TKernelHandle
    // tests.
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

// The last directory separator of text, or null. Both separators count.
char* LastSeparator(char* text) {
    char* last = nullptr;
    for (char* at = text; *at != '\0'; ++at) {
        if (*at == '\\' || *at == '/') {
            last = at;
        }
    }
    return last;
}

// Copies text into a MAX_PATH buffer; false when it does not fit.
bool CopyPath(char (&buffer)[MAX_PATH], const char* text) {
    std::size_t length = std::strlen(text);
    // The NUL needs a byte too, so a 260-byte text fails with a 260-byte buffer.
    if (length >= sizeof buffer) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    std::memcpy(buffer, text, length + 1);
    return true;
}

}  // namespace

TFile::TFile(const char* name, DWORD access, DWORD shareMode, DWORD disposition, DWORD flagsAndAttributes,
             HANDLE templateFile)
    : TKernelHandle(nullptr) {
    Open(name, access, shareMode, disposition, flagsAndAttributes, templateFile);
}

TFile& TFile::Open(const char* name, DWORD access, DWORD shareMode, DWORD disposition, DWORD flagsAndAttributes,
                   HANDLE templateFile) {
    Close();
    HANDLE opened = Attempt(name, access, shareMode, disposition, flagsAndAttributes, templateFile);
    if (opened == nullptr && disposition == OPEN_EXISTING) {
        // A relative name is looked for below the program's directory.
        char path[kProgramPathSize];
        path[0] = '\0';
        if (TNux::GetWholeModuleFileName(ModuleInstance.GetHandle(), path, sizeof path)) {
            char* fileName = TNux::FindFileName(path);
            // Bytes left after the program's directory part. The name needs fewer than this,
            // leaving room for its NUL.
            std::size_t room = sizeof path - static_cast<std::size_t>(fileName - path);
            if (fileName != nullptr && *fileName != '\0' && std::strlen(name) < room) {
                // The program's own file name is overwritten, so the name is looked for in the
                // program's directory.
                std::strcpy(fileName, name);
                opened = Attempt(path, access, shareMode, OPEN_EXISTING, flagsAndAttributes, templateFile);
            }
        }
    } else if (opened == nullptr) {
        // CopyPath and MakeDirectories change the last-error value. It is restored when no retry
        // follows.
        DWORD error = GetLastError();
        char parent[MAX_PATH];
        char* separator = CopyPath(parent, name) ? LastSeparator(parent) : nullptr;
        if (separator != nullptr) {
            *separator = '\0';
            // The outcome is ignored; the retry decides success.
            MakeDirectories(parent);
            opened = Attempt(name, access, shareMode, disposition, flagsAndAttributes, templateFile);
        } else {
            SetLastError(error);
        }
    }
    // Stores null on failure, so Handle() reports it.
    Attach(opened);
    return *this;
}

DWORD TFile::Size(DWORD* sizeHigh) const { return GetFileSize(handle, sizeHigh); }

DWORD TFile::Seek(LONG distance, DWORD moveMethod, LONG* distanceHigh) {
    return SetFilePointer(handle, distance, distanceHigh, moveMethod);
}

bool TFile::SetEnd() { return SetEndOfFile(handle) != FALSE; }

bool TFile::Write(const void* buffer, DWORD count, DWORD* written, void* overlapped) {
    // A refused write counts as zero bytes written.
    if (fileFaults != nullptr && !fileFaults->AllowWrite(count)) {
        *written = 0;
        return false;
    }
    return WriteFile(handle, buffer, count, written, static_cast<LPOVERLAPPED>(overlapped)) != FALSE;
}

DWORD TFile::Type() const { return GetFileType(handle); }

bool MakeDirectories(const char* path) {
    // The whole path is tried first; parents are made only when that fails.
    if (CreateDirectoryA(path, nullptr)) {
        return true;
    }
    char parent[MAX_PATH];
    if (!CopyPath(parent, path)) {
        return false;
    }
    // With no separator there is no parent to make, e.g. "logs".
    char* separator = LastSeparator(parent);
    if (separator == nullptr) {
        return false;
    }
    *separator = '\0';
    // A parent without a separator (a drive, or the first name of a relative path)
    // is never made here.
    if (LastSeparator(parent) == nullptr) {
        return false;
    }
    if (!MakeDirectories(parent)) {
        return false;
    }
    // With the parents now in place, the directory itself is created once more.
    return CreateDirectoryA(path, nullptr) != FALSE;
}
