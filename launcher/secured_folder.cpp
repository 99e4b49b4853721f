#include "launcher/secured_folder.h"

#include <aclapi.h>

#include <utility>

#include "launcher/folder_protection.h"
#include "launcher/safety_error.h"
#include "runtime/entry_removal.h"

namespace launcher {

namespace {

// Fixed texts (Windows-1252), like the launcher's other own failures.
std::string LinkMessage(const std::string& path) {
    return "Der Ordner " + path + " ist eine Verkn\xFCpfung, die sich nicht sicher entfernen l\xE4sst.";
}
std::string InUseMessage(const std::string& path, DWORD error) {
    return "Der Ordner " + path + " l\xE4sst sich nicht sperren: Fehler " + std::to_string(error) + ".";
}
std::string NoRightsMessage(const std::string& path, DWORD error) {
    return "Die Zugriffsrechte des Ordners " + path + " lassen sich nicht setzen: Fehler " + std::to_string(error) +
           ".";
}
std::string NoAclsMessage(const std::string& path) {
    return "Der Ordner " + path + " liegt auf einem Laufwerk ohne Zugriffsrechte.";
}
std::string NoApiMessage(const char* function) {
    return std::string("Diese Windows-Version bietet ") + function + " nicht.";
}

bool ShowsALink(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Windows shows a link on the handle opened with FILE_FLAG_OPEN_REPARSE_POINT;
// Wine shows a Unix link to a folder only in the attributes of its path, and
// its handle is that of the folder linked to.
bool IsALink(const std::string& path, const BY_HANDLE_FILE_INFORMATION& opened) {
    return ShowsALink(opened.dwFileAttributes) || ShowsALink(GetFileAttributesA(path.c_str()));
}

// GetVolumeInformationByHandleW exists from Windows Vista on; looked up at run
// time so that an older system ends through the error box.
bool KeepsAcls(HANDLE folder, const std::string& path) {
    using TGetVolumeInformationByHandleW =
        BOOL(WINAPI*)(HANDLE, LPWSTR, DWORD, LPDWORD, LPDWORD, LPDWORD, LPWSTR, DWORD);
    constexpr const char* Function = "GetVolumeInformationByHandleW";
    // GetProcAddress returns a generic function pointer; the cast to the real type is the documented use.
    const auto getVolumeInformation = reinterpret_cast<TGetVolumeInformationByHandleW>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), Function)));
    if (!getVolumeInformation) throw EUnsafeExtractionError(NoApiMessage(Function));
    DWORD flags = 0;
    if (!getVolumeInformation(folder, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0))
        throw EUnsafeExtractionError(NoRightsMessage(path, GetLastError()));
    return (flags & FILE_PERSISTENT_ACLS) != 0;
}

void Protect(HANDLE folder, const std::string& path, PSECURITY_DESCRIPTOR protection) {
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    PSID owner = nullptr;
    GetSecurityDescriptorDacl(protection, &present, &dacl, &defaulted);
    GetSecurityDescriptorOwner(protection, &owner, &defaulted);
    const DWORD error =
        SetSecurityInfo(folder, SE_FILE_OBJECT,
                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                        owner, nullptr, dacl, nullptr);
    if (error != ERROR_SUCCESS) throw EUnsafeExtractionError(NoRightsMessage(path, error));
}

}  // namespace

TSecuredFolder::TSecuredFolder(const std::string& path) {
    const TSecurityDescriptor protection = FolderProtection();
    if (!protection) throw EUnsafeExtractionError(NoRightsMessage(path, GetLastError()));

    if (ShowsALink(GetFileAttributesA(path.c_str())) && runtime::RemoveLink(path) != runtime::TRemoval::Removed)
        throw EUnsafeExtractionError(LinkMessage(path));

    SECURITY_ATTRIBUTES attributes = {sizeof attributes, protection.get(), FALSE};
    // The result is not looked at: an existing folder is protected below, and
    // where none can be made there is nothing to hold.
    CreateDirectoryA(path.c_str(), &attributes);

    // Without write or delete sharing nobody can rename or remove the folder,
    // or open it for adding entries, while it is held; an opener that already
    // holds it so makes this open fail. Reading is one of the accesses asked
    // for, since an open without read, write or delete access does not take
    // part in sharing.
    TOwnedHandle folder(CreateFileA(
        path.c_str(),
        READ_CONTROL | WRITE_DAC | WRITE_OWNER | FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!folder.IsValid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return;
        throw EUnsafeExtractionError(InUseMessage(path, error));
    }
    BY_HANDLE_FILE_INFORMATION opened = {};
    if (!GetFileInformationByHandle(folder.Get(), &opened))
        throw EUnsafeExtractionError(InUseMessage(path, GetLastError()));
    // A file in the way: there is no folder to write into.
    if ((opened.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return;
    // A link that appeared after the removal above.
    if (IsALink(path, opened)) throw EUnsafeExtractionError(LinkMessage(path));
    if (!KeepsAcls(folder.Get(), path)) throw EUnsafeExtractionError(NoAclsMessage(path));
    Protect(folder.Get(), path, protection.get());
    Folder = std::move(folder);
}

}  // namespace launcher
