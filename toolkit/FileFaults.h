// A seam where a test can make the file layer fail as a full disk does, on
// platforms where no file-size limit or preloaded library can. The programs never
// set it: TFile::Write and TKernelHandle::Close then only test one null pointer.
#pragma once

#include "toolkit/platform/Win32.h"

class TFileFaults {
public:
    virtual ~TFileFaults() = default;
    // False fails a write of count bytes before it reaches the system; the hook
    // sets the last-error value it wants reported.
    virtual bool AllowWrite(DWORD count) = 0;
    // False fails the close of an open handle, which stays open; the hook sets the
    // last-error value.
    virtual bool AllowClose() = 0;
};

// The hook in force; null (none) unless a test sets one.
inline TFileFaults* fileFaults = nullptr;
