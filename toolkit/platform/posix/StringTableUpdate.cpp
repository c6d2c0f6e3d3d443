#include "toolkit/platform/StringTableUpdate.h"

#include <set>

#include "toolkit/platform/StringBundle.h"
#include "toolkit/platform/win32-on-posix/ResourceUpdate.h"

namespace TNux {

namespace {
const WORD kStringTableLanguage = MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);
}

// The layer's own updater keeps the file's other resources when told not to
// discard them; the bundles of the old table that the new one lacks are removed.
struct TStringTableUpdate::TState {
    HANDLE update = nullptr;
    std::set<WORD> added;
};

TStringTableUpdate::TStringTableUpdate(const char* path) : state(new TState) {
    state->update = BeginUpdateResourceA(path, FALSE);
}

TStringTableUpdate::~TStringTableUpdate() {
    if (state->update != nullptr) {
        EndUpdateResourceA(state->update, TRUE);
    }
}

bool TStringTableUpdate::Ready() const { return state->update != nullptr; }

bool TStringTableUpdate::AddBundle(WORD bundleId, const std::string& data) {
    std::string bytes = data;
    if (!UpdateResourceA(state->update, RT_STRING, MAKEINTRESOURCEA(bundleId), kStringTableLanguage, &bytes[0],
                         static_cast<DWORD>(bytes.size()))) {
        return false;
    }
    state->added.insert(bundleId);
    return true;
}

bool TStringTableUpdate::Claim() { return state->update != nullptr && TNux::Posix::ClaimResourceUpdate(state->update); }

bool TStringTableUpdate::Commit() {
    for (int bundleId = 1; bundleId <= kStringBundleCount; ++bundleId) {
        if (state->added.count(static_cast<WORD>(bundleId)) == 0) {
            UpdateResourceA(state->update, RT_STRING, MAKEINTRESOURCEA(bundleId), kStringTableLanguage, nullptr, 0);
        }
    }
    HANDLE update = state->update;
    state->update = nullptr;
    return EndUpdateResourceA(update, FALSE) != FALSE;
}

// The commit renames the new file over the program: nothing is left to remove.
void RemoveStringTableUpdateLeftovers() {}

}  // namespace TNux
