// Ageing a folder tree for the tests, instead of waiting: the creation and
// last-write times of every entry set back by handle, children before their
// folder (a folder's own times do not change with its children's). Links are
// set as links, never followed. Header only, for the unit tests and the
// scenario driver.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "runtime/wide_text.h"

namespace testsupport {

namespace detail {

inline bool SetTimesOf(const std::wstring& path, std::uint64_t time) {
    const HANDLE entry = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES | FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (entry == INVALID_HANDLE_VALUE) return false;
    FILE_BASIC_INFO basic = {};
    bool set = GetFileInformationByHandleEx(entry, FileBasicInfo, &basic, sizeof basic) != 0;
    basic.CreationTime.QuadPart = static_cast<LONGLONG>(time);
    basic.LastWriteTime.QuadPart = static_cast<LONGLONG>(time);
    basic.LastAccessTime.QuadPart = static_cast<LONGLONG>(time);
    // Zero leaves the change time as the file system keeps it.
    basic.ChangeTime.QuadPart = 0;
    set = set && SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic) != 0;
    CloseHandle(entry);
    return set;
}

inline bool AgeEntry(const std::wstring& path, std::uint64_t time) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    bool all = true;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        WIN32_FIND_DATAW found;
        const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                if (name != L"." && name != L"..") all = AgeEntry(path + L"\\" + name, time) && all;
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
    }
    return SetTimesOf(path, time) && all;
}

}  // namespace detail

// Sets every entry of the tree at `path` (UTF-8, a drive's path of any length)
// to `hours` hours before now; true when all of them took it.
inline bool AgeTree(const std::string& path, unsigned hours) {
    FILETIME now = {};
    GetSystemTimeAsFileTime(&now);
    const std::uint64_t current = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    const std::uint64_t ticksPerHour = 60ull * 60 * 10000000;
    return detail::AgeEntry(L"\\\\?\\" + runtime::WideFromUtf8(path), current - hours * ticksPerHour);
}

}  // namespace testsupport
