// Entries opened by handle, relative to the handle of their folder: a name is
// looked up once, in the folder the handle holds, so a link or junction above
// it that is re-pointed later redirects nothing, and what was checked is what
// is written or removed.
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "launcher/common/owned_handle.h"

namespace launcher {

struct TOpenRequest {
    ACCESS_MASK Access;
    ULONG Share;
    ULONG Disposition;                        // FILE_OPEN or FILE_CREATE
    ULONG Options;                            // FILE_DIRECTORY_FILE, FILE_NON_DIRECTORY_FILE or 0
    PSECURITY_DESCRIPTOR Security = nullptr;  // for an entry that is created
};

// Opens or creates the entry `name` (one name, no separator) inside `folder`.
// A link there is opened as the link itself, never followed. On failure the
// handle is invalid and `error` holds the Win32 error number.
TOwnedHandle OpenInFolder(HANDLE folder, const std::wstring& name, const TOpenRequest& request, DWORD& error);

// What identifies an entry and what it is, read from its handle. The 128-bit
// file ID where the volume gives one (ReFS keeps the 64-bit index unique
// only within limits), the 64-bit file index elsewhere.
struct TEntryInfo {
    DWORD Attributes = 0;
    std::uint64_t Size = 0;
    std::uint64_t VolumeSerial = 0;
    std::array<std::uint8_t, 16> FileId = {};
    bool HasLongFileId = false;
};
bool QueryEntry(HANDLE entry, TEntryInfo& info);
inline bool IsSameEntry(const TEntryInfo& a, const TEntryInfo& b) {
    return a.HasLongFileId == b.HasLongFileId && a.VolumeSerial == b.VolumeSerial && a.FileId == b.FileId;
}
inline bool IsLinkOrFolder(const TEntryInfo& info) {
    return (info.Attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0;
}

// Whether the entry at `path` (UTF-8, a drive's path) shows as a link in its
// path's attributes, or cannot be looked at; asked in the \\?\ form, so any
// length works. For Wine only, which shows a Unix link only there: its handle
// is the file or folder linked to. Windows shows a link on the handle opened
// with FILE_OPEN_REPARSE_POINT, as OpenInFolder opens every entry.
bool PathMayBeALink(const std::string& path);

// The newer of the entry's creation and last-write times, in 100 ns units
// since 1601 (FILETIME's scale); false when they cannot be read.
bool QueryNewestTime(HANDLE entry, std::uint64_t& newest);

// Removes the entry of the handle (opened with DELETE): its name goes at once
// where the file system allows it, else when its last handle closes; a
// read-only file too; a folder only when it is empty. A link goes, never what
// it names.
bool RemoveWhenClosed(HANDLE entry);

// Marks the entry of the handle (opened with DELETE and FILE_WRITE_ATTRIBUTES)
// to go when its last handle closes, a read-only file too, and nothing sooner:
// until then UnmarkForRemoval takes the mark back. A folder only when empty.
bool MarkForRemovalOnClose(HANDLE entry);
bool UnmarkForRemoval(HANDLE entry);

// Calls `visit` with the name of each entry of a folder opened with
// FILE_LIST_DIRECTORY that matches `pattern` (the file system's wildcards, for
// example L"Inst-*"; empty: every entry), without "." and "..", one buffer of
// names at a time, until `visit` returns false or the names end.
void ForEachName(HANDLE folder, const std::wstring& pattern, const std::function<bool(const std::wstring&)>& visit);
// The names of at most `limit` such entries.
std::vector<std::wstring> ListFolder(HANDLE folder, const std::wstring& pattern, std::size_t limit);

// True when the handle's volume is a local, fixed one that keeps access
// control lists; false for a network redirector, a remote device, removable
// media or FAT. Sets `error` when the volume cannot be asked.
bool IsLocalFixedVolumeWithAcls(HANDLE entry, DWORD& error);

}  // namespace launcher
