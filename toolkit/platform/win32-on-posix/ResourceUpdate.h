// What the POSIX layer's resource update offers beyond the Win32 calls.
#pragma once

#include "toolkit/platform/Win32.h"

namespace TNux::Posix {

// Waits for the turn of an update (from BeginUpdateResourceA) among the updates of
// the same file, then makes sure that its path still names the file the update
// began with. False (errno set, ENOENT when the path names another file or none)
// when it does not; nothing is written then. The turn lasts until the update ends.
bool ClaimResourceUpdate(HANDLE update);

}  // namespace TNux::Posix
