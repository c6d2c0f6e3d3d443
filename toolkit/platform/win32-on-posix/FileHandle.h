// What a file HANDLE of this layer points to.
#pragma once

#include <sys/types.h>

#include "toolkit/platform/Win32.h"

namespace TNux::Posix {

// A HANDLE is the address of one of these. The descriptor is -1 once a close was
// attempted, so that a handle whose close failed can be closed again safely.
struct TFileHandle {
    int descriptor;
    // The file opened, as fstat saw it then: kept past the close, so that only that
    // file is ever removed for this handle.
    bool regular = false;
    // Its type (the S_IFMT bits), which no later call can change.
    mode_t type = 0;
    dev_t device = 0;
    ino_t inode = 0;
};

// The file object of a handle, or null (with EBADF) for null or INVALID_HANDLE_VALUE.
TFileHandle* FileHandleOf(HANDLE handle);

}  // namespace TNux::Posix
