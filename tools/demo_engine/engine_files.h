// What the small programs around the bootstrapper (the setup engines it starts,
// the end-to-end test helper) need of their surroundings: the folder they were
// started from, their working directory, and report files that a reader polling
// for them never sees half written. Text is UTF-8; the system is asked through
// its wide calls, so a folder under any user's profile is named exactly.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace engine {

inline std::string Utf8(const wchar_t* text, std::size_t length) {
    if (length == 0) return std::string();
    const int size = static_cast<int>(length);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, text, size, narrow.data(), bytes, nullptr, nullptr);
    return narrow;
}
inline std::string Utf8(const std::wstring& text) { return Utf8(text.data(), text.size()); }

inline std::wstring Wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

// The folder of the running executable, without a trailing backslash.
inline std::string OwnFolder() {
    std::vector<wchar_t> path(32768);
    const std::string self = Utf8(path.data(), GetModuleFileNameW(nullptr, path.data(), 32767));
    return self.substr(0, self.find_last_of('\\'));
}

inline std::string CurrentFolder() {
    std::vector<wchar_t> path(32768);
    return Utf8(path.data(), GetCurrentDirectoryW(32767, path.data()));
}

// Writes text to path under a temporary name and renames it into place; false on any failure.
inline bool WriteWholeFile(const std::string& path, const std::string& text) {
    const std::wstring partial = Wide(path + ".partial");
    std::FILE* out = _wfopen(partial.c_str(), L"wb");
    if (!out) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (std::fclose(out) != 0 || !written) return false;
    return MoveFileExW(partial.c_str(), Wide(path).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

}  // namespace engine
