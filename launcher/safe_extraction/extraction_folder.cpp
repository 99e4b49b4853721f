#include "launcher/safe_extraction/extraction_folder.h"

#include <windows.h>

#include "launcher/safe_extraction/nt_files.h"
#include "launcher/safe_extraction/run_folder_name.h"
#include "launcher/safe_extraction/safety_error.h"
#include "launcher/safe_extraction/security_descriptors.h"
#include "runtime/errors.h"
#include "runtime/file_stream.h"
#include "runtime/wide_text.h"

namespace launcher {

namespace {

// 128 random bits collide by chance never; a name that is taken again and
// again is someone who sees the names being made.
constexpr int CreateAttempts = 8;

// Listing, adding files and folders, reading attributes and the security. The
// folders are shared for reading and writing, so that the setup engine can
// still create and rename files inside, and never for deleting: nobody can
// rename or remove them while they are held.
constexpr ACCESS_MASK FolderAccess =
    FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL;
constexpr ULONG FolderShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
// The run's folder is removed through a handle of its own once the run is
// over. Opened for deleting only then: under Wine a folder held with DELETE
// cannot be listed by others.

std::string NamesTakenMessage(const std::string& base) {
    return "Im Ordner " + base + " sind die Namen f\u00fcr das Setup immer wieder schon vergeben.";
}
std::string NotCreatedMessage(const std::string& path, DWORD error) {
    return "Der Ordner " + path + " l\u00e4sst sich nicht anlegen: Fehler " + std::to_string(error) + ".";
}
std::string NotHandedOverMessage(const std::string& path, DWORD error) {
    return "Der Ordner " + path + " l\u00e4sst sich nicht an das Setup-Programm \u00fcbergeben: Fehler " +
           std::to_string(error) + ".";
}

bool IsTaken(DWORD error) { return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS; }

TOwnedHandle CreateProtectedFolder(HANDLE parent, const std::wstring& name, const TSecurityDescriptor& protection,
                                   DWORD& error) {
    return OpenInFolder(parent, name, {FolderAccess, FolderShare, FILE_CREATE, FILE_DIRECTORY_FILE, protection.get()},
                        error);
}

// Gives `process` a handle to `folder` that can do nothing but wait: the hold
// is the sharing of the folder's file object, which lasts while any handle to it does.
bool HandOver(HANDLE folder, HANDLE process) {
    HANDLE copy = nullptr;
    return DuplicateHandle(GetCurrentProcess(), folder, process, &copy, SYNCHRONIZE, FALSE, 0) != 0;
}

}  // namespace

TExtractionFolder::TExtractionFolder(const TBaseFolder& base) {
    const TSecurityDescriptor protection = ProtectedFolderDescriptor();
    const std::wstring innerName = runtime::WideFromUtf8(ExtractionFolderName());
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < CreateAttempts; ++attempt) {
        RunName = NewRunFolderName();
        FolderPath = base.Path() + "\\" + runtime::Utf8FromWide(RunName) + "\\" + ExtractionFolderName();
        Run = CreateProtectedFolder(base.Get(), RunName, protection, error);
        if (Run.IsValid()) {
            // New and held: nothing of these names can be inside yet.
            Folder = CreateProtectedFolder(Run.Get(), innerName, protection, error);
            Temporary = CreateProtectedFolder(Run.Get(), runtime::WideFromUtf8(TemporaryFolderName), protection, error);
            if (!Temporary.IsValid()) throw EUnsafeExtractionError(NotCreatedMessage(TemporaryFolderPath(), error));
            return;
        }
        if (!IsTaken(error)) return;
    }
    throw EUnsafeExtractionError(NamesTakenMessage(base.Path()));
}

TOwnedHandle TExtractionFolder::CreateFile(const std::string& fileName, bool deletable) const {
    if (!Folder.IsValid()) throw runtime::EFCreateError(runtime::CreateErrorMessage(PathOf(fileName)));
    const TSecurityDescriptor owner = AdministratorsOwnedFileDescriptor();
    DWORD error = ERROR_SUCCESS;
    TOwnedHandle file = OpenInFolder(Folder.Get(), runtime::WideFromUtf8(fileName),
                                     {GENERIC_READ | GENERIC_WRITE | (deletable ? DELETE : 0), 0, FILE_CREATE,
                                      FILE_NON_DIRECTORY_FILE, owner.get()},
                                     error);
    if (!file.IsValid()) throw runtime::EFCreateError(runtime::CreateErrorMessage(PathOf(fileName)));
    return file;
}

TOwnedHandle TExtractionFolder::OpenFile(const std::string& fileName, ACCESS_MASK access, ULONG share) const {
    DWORD error = ERROR_SUCCESS;
    return OpenFile(fileName, access, share, error);
}

TOwnedHandle TExtractionFolder::OpenFile(const std::string& fileName, ACCESS_MASK access, ULONG share,
                                         DWORD& error) const {
    TOwnedHandle file = OpenInFolder(Folder.Get(), runtime::WideFromUtf8(fileName),
                                     {access, share, FILE_OPEN, FILE_NON_DIRECTORY_FILE}, error);
    TEntryInfo info;
    if (file.IsValid() && (!QueryEntry(file.Get(), info) || IsLinkOrFolder(info))) {
        error = ERROR_FILE_NOT_FOUND;
        return TOwnedHandle();
    }
    return file;
}

std::string TExtractionFolder::RunFolderPath() const { return FolderPath.substr(0, FolderPath.find_last_of('\\')); }

void TExtractionFolder::HandOverTo(HANDLE process) const {
    if (!HandOver(Run.Get(), process) || !HandOver(Folder.Get(), process) || !HandOver(Temporary.Get(), process))
        throw EUnsafeExtractionError(NotHandedOverMessage(FolderPath, GetLastError()));
}

void TExtractionFolder::Release() {
    Folder = TOwnedHandle();
    Temporary = TOwnedHandle();
    Run = TOwnedHandle();
}

}  // namespace launcher
