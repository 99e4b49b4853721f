// What the small programs around the bootstrapper (the setup engines it starts,
// the end-to-end test helper) need of their surroundings: the folder they were
// started from, their working directory, and report files that a reader polling
// for them never sees half written. Paths are UTF-8.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

#include "wide_text.h"

namespace engine {

// The longest path the wide calls take.
constexpr DWORD LongestPath = 32768;

// The folder of the running executable, without a trailing backslash.
inline std::string OwnFolder() {
    std::wstring path(LongestPath, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), LongestPath));
    return Utf8FromWide(path.substr(0, path.find_last_of(L'\\')));
}

inline std::string CurrentFolder() {
    std::wstring path(LongestPath, L'\0');
    path.resize(GetCurrentDirectoryW(LongestPath, path.data()));
    return Utf8FromWide(path);
}

// Writes text to path under a temporary name and renames it into place; false on any failure.
inline bool WriteWholeFile(const std::string& path, const std::string& text) {
    const std::wstring partial = WideFromUtf8(path + ".partial");
    std::FILE* out = _wfopen(partial.c_str(), L"wb");
    if (!out) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    const bool closed = std::fclose(out) == 0;
    if (written && closed && MoveFileExW(partial.c_str(), WideFromUtf8(path).c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    _wremove(partial.c_str());
    return false;
}

}  // namespace engine
