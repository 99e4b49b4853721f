/*
 * Asks Windows for the temporary path and turns such a path into an open folder handle. The
 * constructor first judges the path as text, then climbs from its full length to the nearest
 * folder that opens, checks the volume there, and descends again by creating the missing names.
 * Folder holds the current parent on the way down and ends as the handle of the whole path; a
 * failing step throws, so no half-built object remains.
 */
#include "launcher/safe_extraction/temp_folder.h"

#include <windows.h>

#include <vector>

#include "launcher/safe_extraction/nt_files.h"
#include "launcher/safe_extraction/safety_error.h"
#include "launcher/safe_extraction/security_descriptors.h"
#include "runtime/wide_text.h"

namespace launcher {

namespace {

// GetTempPathW is given 255 characters of room: a path of 254 and its zero.
constexpr DWORD TempPathCapacity = 255;
constexpr DWORD MaxTempPathLength = TempPathCapacity - 1;

// What the run needs of the temporary folder: create the extraction folder in
// it, move an old one aside, and look at the volume. Other openers keep every
// right to it: it is the user's folder.
constexpr ACCESS_MASK TempFolderAccess = FILE_LIST_DIRECTORY | FILE_ADD_SUBDIRECTORY | FILE_ADD_FILE | FILE_TRAVERSE |
                                         FILE_READ_ATTRIBUTES | READ_CONTROL;
constexpr ULONG ShareEverything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::string TempPathFailedMessage(DWORD error) {
    return "Der tempor\u00e4re Ordner ist nicht bekannt: GetTempPathW meldet Fehler " + std::to_string(error) + ".";
}
std::string TempPathTooLongMessage(DWORD needed) {
    // The value counts the closing zero: a path of 255 characters arrives as 256 and is reported
    // as 255.
    return "Der Pfad des tempor\u00e4ren Ordners ist zu lang: " + std::to_string(needed - 1) +
           " Zeichen, h\u00f6chstens " + std::to_string(MaxTempPathLength) + " sind m\u00f6glich.";
}
std::string RemoteMessage(const std::string& path) {
    return "Der tempor\u00e4re Ordner " + path + " liegt auf einem Netzlaufwerk.";
}
std::string NoAclsMessage(const std::string& path) {
    return "Der tempor\u00e4re Ordner " + path + " liegt auf einem Laufwerk ohne Zugriffsrechte.";
}
std::string NotOpenedMessage(const std::string& path, DWORD error) {
    return "Der tempor\u00e4re Ordner " + path + " l\u00e4sst sich nicht \u00f6ffnen: Fehler " + std::to_string(error) +
           ".";
}
std::string NotCreatedMessage(const std::string& path, DWORD error) {
    return "Der tempor\u00e4re Ordner " + path + " l\u00e4sst sich nicht anlegen: Fehler " + std::to_string(error) +
           ".";
}

// "\\server\share\..." and "\\?\UNC\..." name shares; "\\?\C:\..." and
// "\\.\..." are local device paths, and anything else here starts with a drive.
bool IsNetworkPath(const std::wstring& path) {
    if (path.size() < 2 || path[0] != L'\\' || path[1] != L'\\') return false;
    // This test must come before the last one, since device paths also begin with two backslashes.
    // A match guarantees four characters, so comparing from position 4 cannot throw even when
    // nothing follows.
    if (path.compare(0, 4, L"\\\\?\\") == 0) return path.compare(4, 4, L"UNC\\") == 0;
    return path.compare(0, 4, L"\\\\.\\") != 0;
}

bool IsOnMappedNetworkDrive(const std::wstring& path) {
    if (path.size() < 3 || path[1] != L':') return false;
    // GetDriveTypeW wants the root with its backslash: "Z:\Temp\" is asked about as "Z:\".
    return GetDriveTypeW(path.substr(0, 3).c_str()) == DRIVE_REMOTE;
}

bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

TOwnedHandle OpenFolderByPath(const std::wstring& path, DWORD& error) {
    // CreateFileW opens a directory only with FILE_FLAG_BACKUP_SEMANTICS.
    TOwnedHandle folder(CreateFileW(path.c_str(), TempFolderAccess, ShareEverything, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    error = folder.IsValid() ? ERROR_SUCCESS : GetLastError();
    if (folder.IsValid()) {
        TEntryInfo info;
        if (!QueryEntry(folder.Get(), info) || (info.Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            // This code does not count as missing, so the constructor stops here instead of
            // climbing past something that exists but is no folder.
            error = ERROR_DIRECTORY;
            return TOwnedHandle();
        }
    }
    return folder;
}

void RequireLocalVolumeWithAcls(HANDLE folder, const std::string& path) {
    DWORD error = ERROR_SUCCESS;
    if (IsLocalVolumeWithAcls(folder, error)) return;
    // An error code means the volume could not be examined; without one, the volume itself is what
    // was refused.
    if (error != ERROR_SUCCESS) throw EUnsafeExtractionError(NotOpenedMessage(path, error));
    throw EUnsafeExtractionError(NoAclsMessage(path));
}

}  // namespace

std::string GetTempFolder() {
    wchar_t buffer[TempPathCapacity + 1] = {};
    const DWORD length = GetTempPathW(TempPathCapacity, buffer);
    if (length == 0) throw ETempFolderError(TempPathFailedMessage(GetLastError()));
    // When the path does not fit, the result is the room it needs, zero included.
    if (length > MaxTempPathLength) throw ETempFolderError(TempPathTooLongMessage(length));
    return runtime::Utf8FromWide(buffer, length);
}

TTempFolder::TTempFolder(const std::string& path) : FolderPath(path) {
    const std::wstring wide = runtime::WideFromUtf8(path);
    if (IsNetworkPath(wide) || IsOnMappedNetworkDrive(wide)) throw EUnsafeExtractionError(RemoteMessage(path));

    // The nearest folder of the path that exists; the names below it are missing.
    std::wstring existing = wide;
    while (existing.size() > 1 && existing.back() == L'\\') existing.pop_back();
    std::vector<std::wstring> missing;
    DWORD error = ERROR_SUCCESS;
    for (;;) {
        // The backslash matters at the top: "C:" alone would mean the current folder of that
        // drive, "C:\" its root.
        Folder = OpenFolderByPath(existing + L'\\', error);
        if (Folder.IsValid()) break;
        const std::size_t separator = existing.find_last_of(L'\\');
        // Only a missing name lets the climb go on; a denied access, for instance, ends it. A
        // separator below index 2 belongs to the leading pair of backslashes, so nothing is left
        // to cut.
        if (!IsMissing(error) || separator == std::wstring::npos || separator < 2)
            throw EUnsafeExtractionError(NotOpenedMessage(path, error));
        // With only C:\a present, "C:\a\b\c\" puts "c" and then "b" in the list and leaves "C:\a".
        missing.push_back(existing.substr(separator + 1));
        existing.resize(separator);
    }
    // One check is enough, as the folders created below land on this same volume.
    RequireLocalVolumeWithAcls(Folder.Get(), path);

    if (missing.empty()) return;
    const TSecurityDescriptor protection = ProtectedFolderDescriptor();
    // The list runs from the deepest name up, so it is read backwards: "b" is created before "c".
    for (auto name = missing.rbegin(); name != missing.rend(); ++name) {
        // FILE_CREATE fails on a name that already exists, so a folder that appeared since the
        // climb is not taken over.
        TOwnedHandle created = OpenInFolder(
            Folder.Get(), *name,
            {TempFolderAccess, ShareEverything, FILE_CREATE, FILE_DIRECTORY_FILE, protection.get()}, error);
        if (!created.IsValid()) throw EUnsafeExtractionError(NotCreatedMessage(path, error));
        // The new folder becomes the parent of the next name, and the previous handle closes.
        Folder = std::move(created);
    }
}

}  // namespace launcher
