#include <windows.h>

#include <string>

#include "lzh/fileio/file_io.h"
#include "lzh/fileio/file_io_test_access.h"

namespace lzh::fileio {

namespace {

HANDLE AsWin32(TFileHandle handle) { return reinterpret_cast<HANDLE>(handle); }

TFileHandle FromWin32(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE ? InvalidHandle : reinterpret_cast<TFileHandle>(handle);
}

// Paths are UTF-8 and reach Windows as UTF-16, so that every name a user's
// folder can have is spelt exactly; a path that is not valid UTF-8 names no file.
bool ToWidePath(const std::string& path, std::wstring& wide) {
    if (path.empty()) return false;
    const int size = static_cast<int>(path.size());
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, nullptr, 0);
    if (length <= 0) return false;
    wide.resize(static_cast<std::size_t>(length));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, wide.data(), length) == length;
}

}  // namespace

TFileHandle FileOpenRead(const std::string& path) {
    std::wstring wide;
    if (!ToWidePath(path, wide)) return InvalidHandle;
    return FromWin32(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
}

// FILE_FLAG_OPEN_REPARSE_POINT opens a link in place of the output as the link
// itself, never what it points to; such a handle, or a folder, is refused
// before anything is written, so the output is never written through a link.
// The flag may not be combined with CREATE_ALWAYS, so an existing file is
// opened (OPEN_ALWAYS) and emptied on the handle: the same result.
TFileHandle FileCreate(const std::string& path) {
    std::wstring wide;
    if (!ToWidePath(path, wide)) return InvalidHandle;
    const HANDLE created = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (created == INVALID_HANDLE_VALUE) return InvalidHandle;
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    BY_HANDLE_FILE_INFORMATION opened = {};
    const bool refused = !GetFileInformationByHandle(created, &opened) ||
                         (opened.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0;
    if (refused || (existed && !SetEndOfFile(created))) {
        CloseHandle(created);
        return InvalidHandle;
    }
    return FromWin32(created);
}

TFileHandle FileCreateNew(const std::string& path) {
    std::wstring wide;
    if (!ToWidePath(path, wide)) return InvalidHandle;
    return FromWin32(CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
}

// A path that opens as no disk file (NUL, CON, a pipe, a device) is written
// into. The open takes nothing away: OPEN_EXISTING creates and empties nothing,
// and a link is opened as itself (a disk file), never what it points to.
TOutputKind OpenSpecialOutput(const std::string& path, TFileHandle& handle) {
    handle = InvalidHandle;
    std::wstring wide;
    if (!ToWidePath(path, wide)) return TOutputKind::Replaceable;
    const HANDLE opened = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return TOutputKind::Replaceable;
    if (GetFileType(opened) == FILE_TYPE_DISK) {
        CloseHandle(opened);
        return TOutputKind::Replaceable;
    }
    handle = FromWin32(opened);
    return TOutputKind::Special;
}

bool IsSameFile(TFileHandle handle, const std::string& path) {
    std::wstring wide;
    if (!ToWidePath(path, wide)) return false;
    const HANDLE named = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION held = {}, other = {};
    const bool same = GetFileInformationByHandle(AsWin32(handle), &held) && GetFileInformationByHandle(named, &other) &&
                      held.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
                      held.nFileIndexHigh == other.nFileIndexHigh && held.nFileIndexLow == other.nFileIndexLow;
    CloseHandle(named);
    return same;
}

// A link at `to` is replaced itself, never followed.
bool FileReplace(const std::string& from, const std::string& to) {
    std::wstring wideFrom, wideTo;
    if (!ToWidePath(from, wideFrom) || !ToWidePath(to, wideTo)) return false;
    return MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

long long RegularFileSize(TFileHandle handle) {
    LARGE_INTEGER size = {};
    if (GetFileType(AsWin32(handle)) != FILE_TYPE_DISK || !GetFileSizeEx(AsWin32(handle), &size)) return -1;
    return size.QuadPart;
}

bool IsFolder(const std::string& path) {
    std::wstring wide;
    if (!ToWidePath(path, wide)) return false;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::int32_t FileRead(TFileHandle handle, void* buffer, std::int32_t count) {
    count = testaccess::AllowedCount(testaccess::TCall::Read, count);
    if (count < 0) return -1;
    DWORD done = 0;
    if (!ReadFile(AsWin32(handle), buffer, static_cast<DWORD>(count), &done, nullptr)) return -1;
    return static_cast<std::int32_t>(done);
}

std::int32_t FileWrite(TFileHandle handle, const void* buffer, std::int32_t count) {
    count = testaccess::AllowedCount(testaccess::TCall::Write, count);
    if (count < 0) return -1;
    DWORD done = 0;
    if (!WriteFile(AsWin32(handle), buffer, static_cast<DWORD>(count), &done, nullptr)) return -1;
    return static_cast<std::int32_t>(done);
}

bool FileFlush(TFileHandle handle) {
    if (testaccess::Fails(testaccess::TCall::Flush)) return false;
    return FlushFileBuffers(AsWin32(handle)) != 0;
}

bool FileClose(TFileHandle handle) {
    const bool fault = testaccess::Fails(testaccess::TCall::Close);
    return CloseHandle(AsWin32(handle)) != 0 && !fault;
}

void FileDelete(const std::string& path) {
    std::wstring wide;
    if (ToWidePath(path, wide)) DeleteFileW(wide.c_str());
}

}  // namespace lzh::fileio
