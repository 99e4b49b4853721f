#include "launcher/safe_extraction/extraction_folder.h"

#include <windows.h>

#include <cstdio>

#include "launcher/safe_extraction/nt_files.h"
#include "launcher/safe_extraction/safety_error.h"
#include "launcher/safe_extraction/security_descriptors.h"
#include "runtime/errors.h"
#include "runtime/file_stream.h"
#include "runtime/wide_text.h"

namespace launcher {

namespace {

// Another run, or someone else, may put an entry of the same name back
// between the move and the create; a few rounds tell a race from an attack.
constexpr int CreateAttempts = 3;
constexpr int RenameAttempts = 16;

// Listing, adding files and folders, reading attributes. The folder is shared
// for reading and writing, so that the setup engine can still create and
// rename files inside, and never for deleting: nobody can rename or remove it.
constexpr ACCESS_MASK FolderAccess =
    FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL;
constexpr ULONG FolderShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Moving aside needs DELETE; listing and removing inside are for the clean-up.
constexpr ACCESS_MASK MoveAsideAccess = DELETE | FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
constexpr ULONG ShareEverything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::string InUseMessage(const std::string& path, DWORD error) {
    return "Der Ordner " + path + " ist noch in Gebrauch und l\u00e4sst sich nicht beiseitelegen: Fehler " +
           std::to_string(error) + ".";
}
std::string LinkMessage(const std::string& path) {
    return "Der Ordner " + path + " ist eine Verkn\u00fcpfung, die sich nicht sicher beiseitelegen l\u00e4sst.";
}
std::string KeepsComingBackMessage(const std::string& path) {
    return "Der Ordner " + path + " wird immer wieder neu angelegt und l\u00e4sst sich nicht sicher verwenden.";
}
std::string NotHandedOverMessage(const std::string& path, DWORD error) {
    return "Der Ordner " + path + " l\u00e4sst sich nicht an das Setup-Programm \u00fcbergeben: Fehler " +
           std::to_string(error) + ".";
}

// A name beside the folder's that no other run picks: process id, time, attempt.
std::wstring AsideName(const std::wstring& name, int attempt) {
    wchar_t suffix[64];
    std::swprintf(suffix, 64, L".alt-%08lx-%016llx-%d", GetCurrentProcessId(),
                  static_cast<unsigned long long>(GetTickCount64()), attempt);
    return name + suffix;
}

}  // namespace

TExtractionFolder::TExtractionFolder(const TTempFolder& temp, const std::string& name)
    : FolderPath(WithTrailingBackslash(temp.Path()) + name) {
    const std::wstring wideName = runtime::WideFromUtf8(name);
    const TSecurityDescriptor protection = ProtectedFolderDescriptor();
    for (int attempt = 0; attempt < CreateAttempts; ++attempt) {
        MoveAsideWhatIsThere(temp, wideName);
        DWORD error = ERROR_SUCCESS;
        Folder = OpenInFolder(temp.Get(), wideName,
                              {FolderAccess, FolderShare, FILE_CREATE, FILE_DIRECTORY_FILE, protection.get()}, error);
        if (Folder.IsValid()) return;
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return;
    }
    throw EUnsafeExtractionError(KeepsComingBackMessage(FolderPath));
}

void TExtractionFolder::MoveAsideWhatIsThere(const TTempFolder& temp, const std::wstring& name) {
    DWORD error = ERROR_SUCCESS;
    TOwnedHandle entry =
        OpenInFolder(temp.Get(), name, {MoveAsideAccess, ShareEverything, FILE_OPEN, 0}, error);
    if (!entry.IsValid()) {
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return;
        throw EUnsafeExtractionError(InUseMessage(FolderPath, error));
    }
    TEntryInfo info;
    if (!QueryEntry(entry.Get(), info)) throw EUnsafeExtractionError(InUseMessage(FolderPath, GetLastError()));
    // Windows shows a link on the handle opened as the link itself, and the
    // rename moves the link. Wine shows a Unix link to a folder only in the
    // attributes of its path, and its handle is the folder linked to, which a
    // rename would move out of its place: such a link stops the run.
    if ((info.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && PathMayBeALink(FolderPath))
        throw EUnsafeExtractionError(LinkMessage(FolderPath));
    for (int attempt = 0; attempt < RenameAttempts; ++attempt) {
        const std::wstring aside = AsideName(name, attempt);
        error = RenameEntry(entry.Get(), temp.Get(), aside);
        if (error == ERROR_SUCCESS) {
            // An earlier one of this run was cleaned up already or stays; the newest is kept for the clean-up.
            Earlier = std::move(entry);
            EarlierPath = WithTrailingBackslash(temp.Path()) + runtime::Utf8FromWide(aside);
            return;
        }
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) break;
    }
    throw EUnsafeExtractionError(InUseMessage(FolderPath, error));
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
    TOwnedHandle file = OpenInFolder(Folder.Get(), runtime::WideFromUtf8(fileName),
                                     {access, share, FILE_OPEN, FILE_NON_DIRECTORY_FILE}, error);
    TEntryInfo info;
    if (file.IsValid() && (!QueryEntry(file.Get(), info) || IsLinkOrFolder(info))) return TOwnedHandle();
    return file;
}

void TExtractionFolder::HandOverTo(HANDLE process) const {
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), Folder.Get(), process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        throw EUnsafeExtractionError(NotHandedOverMessage(FolderPath, GetLastError()));
}

}  // namespace launcher
