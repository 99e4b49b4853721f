#include "runtime/entry_removal.h"

#include <windows.h>
#include <winternl.h>

namespace runtime {

namespace {

enum class TKindsRemoved { LinksOnly, LinksAndFiles };

// FILE_FLAG_OPEN_REPARSE_POINT opens the entry itself instead of what a link
// names, and the deletion goes through that handle, so what is removed is the
// very entry whose attributes were checked. DeleteFileA and RemoveDirectoryA
// would resolve the name again. Other openers may share the entry: a file held
// without delete sharing refuses the DELETE access, and one held with it stays
// until its last handle closes.
TRemoval RemoveEntry(const std::string& path, TKindsRemoved kinds) {
    const HANDLE entry =
        CreateFileA(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (entry == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? TRemoval::NothingThere
                                                                              : TRemoval::NotRemoved;
    }
    BY_HANDLE_FILE_INFORMATION info = {};
    bool removable = false;
    if (GetFileInformationByHandle(entry, &info)) {
        const bool link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        removable = link || (kinds == TKindsRemoved::LinksAndFiles && !folder);
    }
    bool removed = false;
    if (removable) {
        FILE_DISPOSITION_INFORMATION disposition = {TRUE};
        IO_STATUS_BLOCK status = {};
        removed = NT_SUCCESS(
            NtSetInformationFile(entry, &status, &disposition, sizeof disposition, FileDispositionInformation));
    }
    CloseHandle(entry);
    return removed ? TRemoval::Removed : TRemoval::NotRemoved;
}

}  // namespace

TRemoval RemoveLink(const std::string& path) { return RemoveEntry(path, TKindsRemoved::LinksOnly); }

TRemoval RemoveFileOrLink(const std::string& path) { return RemoveEntry(path, TKindsRemoved::LinksAndFiles); }

}  // namespace runtime
