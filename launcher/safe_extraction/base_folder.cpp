#include "launcher/safe_extraction/base_folder.h"

#include <windows.h>

#include <vector>

#include "launcher/safe_extraction/nt_files.h"
#include "launcher/safe_extraction/safety_error.h"
#include "launcher/safe_extraction/security_checks.h"
#include "runtime/wide_text.h"

namespace launcher {

namespace {

constexpr const wchar_t* TempFolderName = L"Temp";

// What the run needs of the base: create its folder there, list and remove
// earlier runs' folders, read the owner and the volume. Other openers keep
// every right to it: it is the system's folder, used by others as well.
constexpr ACCESS_MASK BaseAccess =
    FILE_LIST_DIRECTORY | FILE_ADD_SUBDIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL;
// For the folders above it: passing through and looking at what they are.
constexpr ACCESS_MASK AncestorAccess = FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
constexpr ULONG ShareEverything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::string NoWindowsFolderMessage(DWORD error) {
    return "Der Windows-Ordner ist nicht bekannt: GetSystemWindowsDirectoryW meldet Fehler " + std::to_string(error) +
           ".";
}
std::string NotOpenedMessage(const std::string& path, DWORD error) {
    return "Der Ordner " + path + " l\u00e4sst sich nicht \u00f6ffnen: Fehler " + std::to_string(error) + ".";
}
std::string LinkMessage(const std::string& path) {
    return "Der Ordner " + path + " f\u00fchrt \u00fcber eine Verkn\u00fcpfung; das Setup legt dort nichts an.";
}
std::string NotLocalMessage(const std::string& path) {
    return "Der Ordner " + path + " liegt nicht auf einem lokalen, festen Laufwerk mit Zugriffsrechten.";
}
std::string ForeignOwnerMessage(const std::string& path, const std::wstring& owner) {
    return "Der Ordner " + path + " geh\u00f6rt nicht dem System oder den Administratoren (Besitzer " +
           runtime::Utf8FromWide(owner) + ").";
}

std::string UnelevatedControlMessage(const std::string& path, const TAceForm& grant) {
    std::string rights;
    const struct {
        ACCESS_MASK Right;
        const char* Text;
    } names[] = {{DELETE, "ihn zu l\u00f6schen oder umzubenennen"},
                 {FILE_DELETE_CHILD, "Eintr\u00e4ge darin zu l\u00f6schen"},
                 {WRITE_DAC, "seine Zugriffsrechte zu \u00e4ndern"},
                 {WRITE_OWNER, "seinen Besitzer zu \u00e4ndern"}};
    for (const auto& name : names)
        if ((grant.Mask & name.Right) != 0) rights += std::string(rights.empty() ? "" : ", ") + name.Text;
    return "Der Ordner " + path + " erlaubt " + runtime::Utf8FromWide(grant.Sid) +
           " ohne Administratorrechte, " + rights + "; das Setup legt dort nichts an.";
}

// "X:\a\b" into "X:\" and the names below it; false for any other form.
bool SplitDrivePath(const std::wstring& path, std::wstring& root, std::vector<std::wstring>& names) {
    if (path.size() < 3 || path[1] != L':' || path[2] != L'\\' || !iswalpha(path[0])) return false;
    root = path.substr(0, 3);
    names.clear();
    std::size_t start = 3;
    while (start < path.size()) {
        const std::size_t end = path.find(L'\\', start);
        const std::wstring name = path.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (name.empty() || name == L"." || name == L"..") return false;
        names.push_back(name);
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
    return !names.empty();
}

// Windows shows a link on the handle opened as the link itself; Wine shows a
// Unix link only in the attributes of its path.
bool IsLinkOrNoFolder(HANDLE entry, const std::string& path) {
    TEntryInfo info;
    if (!QueryEntry(entry, info)) return true;
    if ((info.Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return true;
    return (info.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || PathMayBeALink(path);
}

}  // namespace

std::string MachineTempFolderPath() {
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    for (;;) {
        const UINT length = GetSystemWindowsDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
        if (length == 0) throw EUnsafeExtractionError(NoWindowsFolderMessage(GetLastError()));
        // When the path does not fit, the result is the room it needs, zero included.
        if (length < buffer.size()) {
            std::wstring path(buffer.data(), length);
            if (path.back() != L'\\') path += L'\\';
            return runtime::Utf8FromWide(path + TempFolderName);
        }
        buffer.resize(length);
    }
}

TBaseFolder::TBaseFolder() : TBaseFolder(MachineTempFolderPath()) {}

TBaseFolder::TBaseFolder(const std::string& path) : FolderPath(path) {
    std::wstring root;
    std::vector<std::wstring> names;
    if (!SplitDrivePath(runtime::WideFromUtf8(path), root, names))
        throw EUnsafeExtractionError(NotOpenedMessage(path, ERROR_BAD_PATHNAME));
    Folder = TOwnedHandle(CreateFileW((L"\\\\?\\" + root).c_str(), AncestorAccess, ShareEverything, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!Folder.IsValid()) throw EUnsafeExtractionError(NotOpenedMessage(path, GetLastError()));
    std::string reached = runtime::Utf8FromWide(root.substr(0, 2));
    for (std::size_t i = 0; i < names.size(); ++i) {
        reached += "\\" + runtime::Utf8FromWide(names[i]);
        DWORD error = ERROR_SUCCESS;
        const ACCESS_MASK access = i + 1 == names.size() ? BaseAccess : AncestorAccess;
        TOwnedHandle next =
            OpenInFolder(Folder.Get(), names[i], {access, ShareEverything, FILE_OPEN, FILE_DIRECTORY_FILE}, error);
        if (!next.IsValid()) throw EUnsafeExtractionError(NotOpenedMessage(path, error));
        if (IsLinkOrNoFolder(next.Get(), reached)) throw EUnsafeExtractionError(LinkMessage(path));
        Folder = std::move(next);
    }
    DWORD error = ERROR_SUCCESS;
    if (!IsLocalFixedVolumeWithAcls(Folder.Get(), error)) {
        if (error != ERROR_SUCCESS) throw EUnsafeExtractionError(NotOpenedMessage(path, error));
        throw EUnsafeExtractionError(NotLocalMessage(path));
    }
    TFolderSecurity security;
    if (!ReadSecurity(Folder.Get(), security)) throw EUnsafeExtractionError(NotOpenedMessage(path, GetLastError()));
    if (!IsSystemOwner(security.Owner)) throw EUnsafeExtractionError(ForeignOwnerMessage(path, security.Owner));
    // Whoever may delete or rename the base, or entries in it, or change its
    // DACL or owner, could move an earlier run's folder away once its engine
    // has ended, or give themselves the rest.
    TAceForm grant;
    if (FindUnelevatedControl(security, grant)) throw EUnsafeExtractionError(UnelevatedControlMessage(path, grant));
}

}  // namespace launcher
