// Whether this process still holds a file open: to show that a call closed
// what it opened. Linux lists the process's descriptors in /proc/self/fd;
// Windows refuses an open without sharing while any handle to the file is open.
#pragma once

#include <string>

#if defined(_WIN32)
#include <windows.h>

#include "support/wide_paths.h"
#else
#include <sys/stat.h>

#include <filesystem>
#endif

namespace testsupport {

inline bool HeldOpen(const std::string& path) {
#if defined(_WIN32)
    const HANDLE handle = CreateFileW(Wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    return handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
#else
    struct stat file {};
    if (stat(path.c_str(), &file) != 0) return false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        struct stat held {};
        if (stat(entry.path().c_str(), &held) == 0 && held.st_dev == file.st_dev && held.st_ino == file.st_ino)
            return true;
    }
    return false;
#endif
}

}  // namespace testsupport
