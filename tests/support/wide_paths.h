// Folders with names from every script for the Windows tests, made and read
// through the wide calls, and the names of users' profiles that the program
// must take exactly as they are.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/wide_text.h"

namespace testsupport {

// Profile names: code page 1252, Polish (best-fit maps Ł and ą), Cyrillic,
// Chinese, and a character outside the Basic Multilingual Plane.
inline const std::vector<std::string>& ProfileNames() {
    static const std::vector<std::string> names = {
        "J\u00fcrgen M\u00fcller", "\u0141ukasz W\u0105s", "\u0418\u0432\u0430\u043d", "\u674e\u5c0f\u9f8d",
        "Emoji \U0001F642"};
    return names;
}

inline std::wstring Wide(const std::string& utf8) { return runtime::WideFromUtf8(utf8); }

inline DWORD AttributesOf(const std::string& path) { return GetFileAttributesW(Wide(path).c_str()); }
inline bool IsFolder(const std::string& path) {
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
inline bool EntryExists(const std::string& path) { return AttributesOf(path) != INVALID_FILE_ATTRIBUTES; }

inline void MakeFolder(const std::string& path) { CreateDirectoryW(Wide(path).c_str(), nullptr); }

inline void PutFile(const std::string& path, const std::string& content) {
    const HANDLE file =
        CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
}

inline std::string Content(const std::string& path) {
    const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "(cannot be read)";
    std::string content;
    char buffer[4096];
    DWORD read = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) content.append(buffer, read);
    CloseHandle(file);
    return content;
}

// The names in a folder, sorted, without "." and "..".
inline std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(Wide(folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(runtime::Utf8FromWide(name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

// Removes a folder with everything in it (entries as they are, links included).
inline void RemoveTree(const std::string& path) {
    std::wstring from = Wide(path);
    from.push_back(L'\0');
    SHFILEOPSTRUCTW operation = {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_NO_UI;
    SHFileOperationW(&operation);
}

// A fresh folder under the system's temporary folder whose name holds `name`.
class TWideTempDir {
   public:
    explicit TWideTempDir(const std::string& name) {
        static unsigned counter = 0;
        wchar_t temp[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH, temp);
        Path = runtime::Utf8FromWide(temp) + "lzhtest-" + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(counter++) + "-" + name;
        MakeFolder(Path);
    }
    ~TWideTempDir() { RemoveTree(Path); }
    TWideTempDir(const TWideTempDir&) = delete;
    TWideTempDir& operator=(const TWideTempDir&) = delete;

    // Path of an entry inside; the folder's own path ends without "\".
    std::string operator/(const std::string& name) const { return Path + "\\" + name; }
    const std::string& path() const { return Path; }

   private:
    std::string Path;
};

}  // namespace testsupport
