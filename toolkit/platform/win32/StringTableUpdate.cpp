// Windows will not write the file of a running program, so the new table goes into
// a copy beside the program, which is checked and then swapped in: the program is
// renamed aside and the copy takes its name. The program renamed aside goes as
// soon as it no longer runs. The copy exists only while the update is committed:
// at the start a trial copy shows that the update can be made, and goes at once,
// so that a load stopped while it reads its input leaves nothing behind.
//
// Updates of one program take turns through a named mutex, and each copy has a
// name of its own: two loads at once never write the same copy, and the swap
// replaces only the file the update began with.
#include "toolkit/platform/StringTableUpdate.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace TNux {

namespace {

const WORD kStringTableLanguage = MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);
constexpr char kCopySuffix[] = ".sw-new-";  // and the process id
constexpr char kAsideSuffix[] = ".sw-old";

// The last-error value of a failure, never 0: some failures (under Wine, a resource
// update of a running program) leave none.
DWORD FailureCode(DWORD fallback) {
    DWORD code = GetLastError();
    return code != 0 ? code : fallback;
}

bool IsRegularFile(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

struct TResourceKey {
    std::string type;  // "#n" for an integer type, else its name
    std::string name;
    WORD language;
};

// Text form of a resource type or name, integer or named.
std::string KeyText(LPCSTR value) {
    if (IS_INTRESOURCE(value)) {
        return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(value));
    }
    return value;
}

LPCSTR KeyName(const std::string& text) {
    if (!text.empty() && text[0] == '#') {
        return MAKEINTRESOURCEA(static_cast<WORD>(std::stoul(text.substr(1))));
    }
    return text.c_str();
}

BOOL CALLBACK AddLanguage(HMODULE, LPCSTR type, LPCSTR name, WORD language, LONG_PTR found) {
    reinterpret_cast<std::vector<TResourceKey>*>(found)->push_back({KeyText(type), KeyText(name), language});
    return TRUE;
}

BOOL CALLBACK AddName(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR found) {
    EnumResourceLanguagesA(module, type, name, AddLanguage, found);
    return TRUE;
}

BOOL CALLBACK AddType(HMODULE module, LPSTR type, LONG_PTR found) {
    if (type != RT_STRING) {
        EnumResourceNamesA(module, type, AddName, found);
    }
    return TRUE;
}

// The resource's bytes in a module loaded as data; false when it has none.
bool ResourceBytes(HMODULE module, const TResourceKey& key, const void*& data, DWORD& size) {
    HRSRC found = FindResourceExA(module, KeyName(key.type), KeyName(key.name), key.language);
    HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
    data = loaded != nullptr ? LockResource(loaded) : nullptr;
    size = found != nullptr ? SizeofResource(module, found) : 0;
    return data != nullptr;
}

bool SameBytes(HMODULE module, const TResourceKey& key, const std::string& bytes) {
    const void* data = nullptr;
    DWORD size = 0;
    return ResourceBytes(module, key, data, size) && size == bytes.size() &&
           std::equal(bytes.begin(), bytes.end(), static_cast<const char*>(data));
}

HMODULE LoadAsData(const std::string& path) { return LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE); }

// Removes the program that an earlier update renamed aside, once nothing runs it.
void RemoveAside(const std::string& program) {
    std::string aside = program + kAsideSuffix;
    if (IsRegularFile(aside)) {
        DeleteFileA(aside.c_str());
    }
}

// Removes the copies that updates stopped by force left behind: the program's name
// with the copy suffix and digits. Only while the turn is held, when no copy is in use.
void RemoveStaleCopies(const std::string& program) {
    std::string pattern = program + kCopySuffix + "*";
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    std::string folder = program.substr(0, program.find_last_of("\\/") + 1);
    std::string stem = program.substr(folder.size()) + kCopySuffix;
    do {
        std::string name = found.cFileName;
        bool digits = name.size() > stem.size() && std::all_of(name.begin() + static_cast<std::ptrdiff_t>(stem.size()),
                                                               name.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (digits && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, name.c_str(), static_cast<int>(stem.size()), stem.c_str(),
                           static_cast<int>(stem.size())) == CSTR_EQUAL) {
            std::string path = folder + name;
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(path.c_str());
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// Which file a path names: volume and file index.
struct TFileIdentity {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;

    bool operator==(const TFileIdentity& other) const {
        return volume == other.volume && indexHigh == other.indexHigh && indexLow == other.indexLow;
    }
};

bool IdentityOf(const std::string& path, TFileIdentity& identity) {
    HANDLE file =
        CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information;
    bool known = GetFileInformationByHandle(file, &information) != FALSE;
    DWORD error = GetLastError();
    CloseHandle(file);
    SetLastError(error);
    if (known) {
        identity.volume = information.dwVolumeSerialNumber;
        identity.indexHigh = information.nFileIndexHigh;
        identity.indexLow = information.nFileIndexLow;
    }
    return known;
}

// The name of the mutex that the updates of one program file take turns with: a
// digest of its full path in upper case, as paths compare on Windows.
std::string TurnName(const std::string& program) {
    char full[MAX_PATH];
    DWORD length = GetFullPathNameA(program.c_str(), MAX_PATH, full, nullptr);
    std::string path = length > 0 && length < MAX_PATH ? std::string(full, length) : program;
    std::uint64_t digest = 14695981039346656037ull;
    for (char c : path) {
        digest ^= static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(c == '/' ? '\\' : c)));
        digest *= 1099511628211ull;
    }
    char name[48];
    std::snprintf(name, sizeof name, "genzov-sw-%016llx", static_cast<unsigned long long>(digest));
    return name;
}

// The turn among the updates of one program; wait 0 only tries.
class TTurn {
public:
    bool Take(const std::string& program, DWORD wait) {
        if (mutex != nullptr) {
            return true;
        }
        mutex = CreateMutexA(nullptr, FALSE, TurnName(program).c_str());
        if (mutex == nullptr) {
            SetLastError(FailureCode(ERROR_OPEN_FAILED));
            return false;
        }
        // An update that was stopped by force gave its turn up with it.
        DWORD waited = WaitForSingleObject(mutex, wait);
        if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
            DWORD error = FailureCode(ERROR_LOCK_VIOLATION);
            CloseHandle(mutex);
            mutex = nullptr;
            SetLastError(error);
            return false;
        }
        return true;
    }

    void Give() {
        if (mutex != nullptr) {
            DWORD error = GetLastError();
            ReleaseMutex(mutex);
            CloseHandle(mutex);
            mutex = nullptr;
            SetLastError(error);
        }
    }

    ~TTurn() { Give(); }

private:
    HANDLE mutex = nullptr;
};

// A console event (Ctrl-C, Ctrl-Break, the console closed) that comes while a copy
// exists waits until the update has swapped it in or removed it; then the run ends
// as the event ends it.
CRITICAL_SECTION& CopySection() {
    static CRITICAL_SECTION section;
    static const bool initialized = (InitializeCriticalSection(&section), true);
    (void)initialized;
    return section;
}

BOOL WINAPI AwaitCopyGone(DWORD) {
    EnterCriticalSection(&CopySection());
    LeaveCriticalSection(&CopySection());
    return FALSE;  // on to the next handler, in the end the system's
}

// Holds the copy's lifetime against console events.
class TCopyLifetime {
public:
    TCopyLifetime() {
        EnterCriticalSection(&CopySection());
        handled = SetConsoleCtrlHandler(AwaitCopyGone, TRUE) != FALSE;
    }
    ~TCopyLifetime() {
        DWORD error = GetLastError();
        LeaveCriticalSection(&CopySection());
        if (handled) {
            SetConsoleCtrlHandler(AwaitCopyGone, FALSE);
        }
        SetLastError(error);
    }
    TCopyLifetime(const TCopyLifetime&) = delete;
    TCopyLifetime& operator=(const TCopyLifetime&) = delete;

private:
    bool handled = false;
};

}  // namespace

struct TStringTableUpdate::TState {
    std::string program;
    std::string copy;
    bool ready = false;
    TFileIdentity identity;  // of the program file as the update began
    TTurn turn;
    bool claimed = false;
    std::map<WORD, std::string> bundles;
    HANDLE update = nullptr;
    // Everything the new file must hold, by resource, for the check before the swap.
    std::map<std::string, std::pair<TResourceKey, std::string>> expected;

    void Expect(const TResourceKey& key, const std::string& bytes) {
        expected[key.type + '/' + key.name + '/' + std::to_string(key.language)] = {key, bytes};
    }

    // Every resource of the program but its string table goes into the update.
    bool CarryOverResources() {
        HMODULE module = LoadAsData(program);
        if (module == nullptr) {
            return false;
        }
        std::vector<TResourceKey> keys;
        EnumResourceTypesA(module, AddType, reinterpret_cast<LONG_PTR>(&keys));
        bool carried = true;
        for (const TResourceKey& key : keys) {
            const void* data = nullptr;
            DWORD size = 0;
            // An update with no bytes would delete, not add; such a resource holds nothing.
            if (!ResourceBytes(module, key, data, size) || size == 0) {
                continue;
            }
            std::string bytes(static_cast<const char*>(data), size);
            if (!UpdateResourceA(update, KeyName(key.type), KeyName(key.name), key.language, &bytes[0], size)) {
                carried = false;
                break;
            }
            Expect(key, bytes);
        }
        DWORD error = GetLastError();
        FreeLibrary(module);
        SetLastError(error);
        return carried;
    }

    // The written copy holds exactly what was put into it.
    bool CopyHoldsExpected() {
        HMODULE module = LoadAsData(copy);
        if (module == nullptr) {
            return false;
        }
        bool holds = true;
        for (const auto& entry : expected) {
            holds = holds && SameBytes(module, entry.second.first, entry.second.second);
        }
        FreeLibrary(module);
        SetLastError(ERROR_INVALID_DATA);
        return holds;
    }

    // Copies the program beside itself and begins an update of the copy that holds
    // none of its resources yet.
    bool BeginCopy() {
        if (!CopyFileA(program.c_str(), copy.c_str(), FALSE)) {
            SetLastError(FailureCode(ERROR_WRITE_FAULT));
            return false;
        }
        SetFileAttributesA(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
        update = BeginUpdateResourceA(copy.c_str(), TRUE);
        if (update == nullptr) {
            SetLastError(FailureCode(ERROR_OPEN_FAILED));
            RemoveCopy();
            return false;
        }
        return true;
    }

    void DropCopy() {
        DWORD error = GetLastError();
        if (update != nullptr) {
            EndUpdateResourceA(update, TRUE);
            update = nullptr;
        }
        RemoveCopy();
        SetLastError(error);
    }

    // The copy with the program's other resources and the new table, checked.
    bool WriteCopy() {
        if (!CarryOverResources()) {
            return false;
        }
        for (auto& [bundleId, bytes] : bundles) {
            if (!UpdateResourceA(update, RT_STRING, MAKEINTRESOURCEA(bundleId), kStringTableLanguage, &bytes[0],
                                 static_cast<DWORD>(bytes.size()))) {
                return false;
            }
            Expect({"#6", "#" + std::to_string(bundleId), kStringTableLanguage}, bytes);
        }
        HANDLE written = update;
        update = nullptr;
        return EndUpdateResourceA(written, FALSE) && CopyHoldsExpected();
    }

    void RemoveCopy() {
        DWORD error = GetLastError();
        SetFileAttributesA(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(copy.c_str());
        SetLastError(error);
    }

    // Renames the program aside and the copy into its place; on failure the
    // program is back under its name.
    bool Swap() {
        std::string aside = program + kAsideSuffix;
        if (!MoveFileExA(program.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            return false;
        }
        if (!MoveFileExA(copy.c_str(), program.c_str(), 0)) {
            DWORD error = FailureCode(ERROR_WRITE_FAULT);
            MoveFileExA(aside.c_str(), program.c_str(), 0);
            SetLastError(error);
            return false;
        }
        // A running program cannot be deleted: then it goes at the next run, or at
        // the next restart where the system lets this process schedule that.
        if (!DeleteFileA(aside.c_str())) {
            MoveFileExA(aside.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        }
        return true;
    }
};

TStringTableUpdate::TStringTableUpdate(const char* path) : state(new TState) {
    state->program = path;
    state->copy = state->program + kCopySuffix + std::to_string(GetCurrentProcessId());
    if (!IsRegularFile(state->program) || !IdentityOf(state->program, state->identity)) {
        SetLastError(FailureCode(ERROR_FILE_NOT_FOUND));
        return;
    }
    // The trial copy, in turn with the other updates of the program.
    if (!state->turn.Take(state->program, INFINITE)) {
        return;
    }
    RemoveAside(state->program);
    {
        TCopyLifetime lifetime;
        if (state->BeginCopy()) {
            state->DropCopy();
            state->ready = true;
        }
    }
    state->turn.Give();
}

TStringTableUpdate::~TStringTableUpdate() = default;

bool TStringTableUpdate::Ready() const { return state->ready; }

bool TStringTableUpdate::AddBundle(WORD bundleId, const std::string& data) {
    state->bundles[bundleId] = data;
    return true;
}

bool TStringTableUpdate::Claim() {
    if (state->claimed) {
        return true;
    }
    if (!state->turn.Take(state->program, INFINITE)) {
        return false;
    }
    RemoveStaleCopies(state->program);
    TFileIdentity current;
    if (!IdentityOf(state->program, current)) {
        SetLastError(FailureCode(ERROR_FILE_NOT_FOUND));
        return false;
    }
    if (!(current == state->identity)) {
        // Another file took the program's name since the update began.
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    state->claimed = true;
    return true;
}

bool TStringTableUpdate::Commit() {
    if (!Claim()) {
        return false;
    }
    state->ready = false;
    TCopyLifetime lifetime;
    if (!state->BeginCopy()) {
        return false;
    }
    if (!state->WriteCopy() || !state->Swap()) {
        SetLastError(FailureCode(ERROR_WRITE_FAULT));
        state->DropCopy();
        return false;
    }
    return true;
}

void RemoveStringTableUpdateLeftovers() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A cut path would name another file. While another update holds its turn,
    // what it renamed aside may still be needed: it goes at a later run.
    TTurn turn;
    if (length != 0 && length < MAX_PATH && turn.Take(path, 0)) {
        RemoveAside(path);
    }
}

}  // namespace TNux
