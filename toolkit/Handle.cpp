/*
 * THandle::Attach only stores the handle. TKernelHandle closes the held handle first. Close asks
 * fileFaults, and clears the handle only after CloseHandle succeeds.
 */
#include "toolkit/Handle.h"

#include "toolkit/FileFaults.h"

THandle& THandle::Attach(HANDLE newHandle) {
    handle = newHandle;
    return *this;
}

TKernelHandle::~TKernelHandle() { Close(); }

bool TKernelHandle::Close() {
    if (handle == nullptr) {
        return true;
    }
    if (fileFaults != nullptr && !fileFaults->AllowClose()) {
        return false;
    }
    if (!CloseHandle(handle)) {
        return false;
    }
    // A refused close leaves the handle held.
    handle = nullptr;
    return true;
}

THandle& TKernelHandle::Attach(HANDLE newHandle) {
    Close();
    handle = newHandle;
    return *this;
}
