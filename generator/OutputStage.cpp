#include "generator/OutputStage.h"

#include <new>

#include "generator/ContainerWriter.h"
#include "toolkit/Error.h"
#include "toolkit/File.h"
#include "toolkit/Message.h"
#include "toolkit/platform/FileChecks.h"
#include "toolkit/platform/InterruptCleanup.h"

namespace {

// file was just opened at its start: new, or an old file to write over.
void WriteContainer(TFile& file, const char* path, const PropertyMap& properties, TCompressionAhead* ahead) {
    WriteEmptyFileHeader(file, path);
    WritePropertiesChunk(file, path, properties, ahead);
    WriteEndChunk(file, path);
    // What an old file held beyond the new container goes; the last header takes
    // its length from the file's size.
    if (!file.SetEnd()) {
        throw new TNux::TFileErrorNumber(path, TNux::kMessageWriteFailed, GetLastError());
    }
    WriteFileHeader(file, path);
    // Every byte is out: from here an interruption leaves the file as it is.
    TNux::DisarmInterruptCleanup();
    // A close can be the first to hear of a failed write-back.
    if (!file.Close()) {
        throw new TNux::TFileErrorNumber(path, TNux::kMessageWriteFailed, GetLastError());
    }
}

// Removes the file this run created and wrote while the handle still holds it,
// so that a file another run has finished at that path meanwhile stays. An
// interruption meanwhile removes no more than this.
void Discard(TFile& file, const char* path) {
    TNux::DeleteHeldFile(file.Handle(), path);
    TNux::DisarmInterruptCleanup();
    file.Close();
}

void ReportCannotOpen(const char* path) {
    DWORD error = GetLastError();
    TNux::PrintMessage(TNux::kMessageCannotOpenFile, path, static_cast<int>(error));
}

}  // namespace

bool WriteContainerFile(const char* path, const PropertyMap& properties, TCompressionAhead* ahead) {
    // A regular file or nothing: a pipe, a device or a directory could block the
    // open, and its bytes would not be a container.
    if (!TNux::NamesNothingOrRegularFile(path)) {
        ReportCannotOpen(path);
        return false;
    }
    // An interruption waits until the file is armed to be removed, so that none
    // leaves a file this run has created or begun to write over.
    TNux::HoldInterrupts();
    // An old file is written over rather than emptied first: emptying it costs some
    // file systems more than the whole of a small run. Delete access lets a failed
    // output be removed through the handle that holds it.
    TFile file(path, GENERIC_WRITE | DELETE, 0, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file.Handle() == nullptr) {
        DWORD error = GetLastError();
        TNux::DisarmInterruptCleanup();
        SetLastError(error);
        ReportCannotOpen(path);
        return false;
    }
    if (file.Type() != FILE_TYPE_DISK) {
        // Put there since the check; left as it is.
        TNux::DisarmInterruptCleanup();
        file.Close();
        SetLastError(ERROR_INVALID_PARAMETER);
        ReportCannotOpen(path);
        return false;
    }
    // Until its last header is out the file is unfinished: an interruption removes
    // it rather than leave that in place of the old container.
    TNux::ArmInterruptCleanup(file.Handle(), path);
    try {
        WriteContainer(file, path, properties, ahead);
        return true;
    } catch (TNux::TError* error) {
        Discard(file, path);
        error->Report();
        delete error;
    } catch (const std::bad_alloc&) {
        // Only the error object itself can get here.
        Discard(file, path);
        TNux::PrintMessage(TNux::kMessageWriteFailed, path, static_cast<int>(ERROR_NOT_ENOUGH_MEMORY));
    }
    return false;
}
