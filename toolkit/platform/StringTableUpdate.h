// Replacing the string table of a program file as a whole: the file keeps its other
// resources, and either the whole new table lands or the file stays as it was.
#pragma once

#include <memory>
#include <string>

#include "toolkit/platform/Win32.h"

namespace TNux {

class TStringTableUpdate {
public:
    // Begins the update of the program file at path. Ready() tells whether it began;
    // when not, the last-error value says why.
    explicit TStringTableUpdate(const char* path);
    // Drops an update that was not committed; the file stays unchanged.
    ~TStringTableUpdate();
    TStringTableUpdate(const TStringTableUpdate&) = delete;
    TStringTableUpdate& operator=(const TStringTableUpdate&) = delete;

    bool Ready() const;

    // Adds the resource bytes of one bundle of the new table (language 1041). False,
    // with the last-error value set, when they cannot be added.
    bool AddBundle(WORD bundleId, const std::string& data);

    // Waits for the turn of this update among the updates of the same program file,
    // then makes sure that the path still names the file the update began with (for
    // the running program: the file it runs from). False, with the last-error value
    // set, when it does not; nothing has been written then. The turn lasts until
    // the update ends; Commit takes it itself when it was not taken.
    bool Claim();

    // Writes the new table into the program file; bundles not added are gone. False,
    // with a non-zero last-error value, when the file could not be replaced: it then
    // stays as it was.
    bool Commit();

private:
    struct TState;
    std::unique_ptr<TState> state;
};

// Removes what an earlier update of the running program's file left behind once it
// can go (on Windows, the program renamed aside while it still ran).
void RemoveStringTableUpdateLeftovers();

}  // namespace TNux
