// Links to folders for the tests, as an unelevated user can make them: a
// junction on Windows (no privilege needed); under Wine, which has no
// junctions, a Unix symbolic link, which Wine shows as a reparse point by its
// path. Header only, for the unit tests and the scenario driver.
#pragma once

#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <memory>
#include <string>

#include "runtime/wide_text.h"
#include "support/wine.h"

namespace testsupport {

namespace detail {

// An upper bound that only ends a hung test: each wait ends when what it waits for is there.
constexpr ULONGLONG UnixProgramTimeoutMs = 60000;

// REPARSE_DATA_BUFFER's mount-point form, from the DDK's headers.
struct TMountPointReparseBuffer {
    DWORD ReparseTag;
    WORD ReparseDataLength;
    WORD Reserved;
    WORD SubstituteNameOffset;
    WORD SubstituteNameLength;
    WORD PrintNameOffset;
    WORD PrintNameLength;
    WCHAR PathBuffer[1];
};

inline bool MakeJunction(const std::wstring& link, const std::wstring& target) {
    if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
    const HANDLE folder = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return false;
    const std::wstring substitute = L"\\??\\" + target;
    const std::size_t substituteBytes = substitute.size() * sizeof(wchar_t);
    const std::size_t printBytes = target.size() * sizeof(wchar_t);
    const std::size_t pathBytes = substituteBytes + sizeof(wchar_t) + printBytes + sizeof(wchar_t);
    const std::size_t size = offsetof(TMountPointReparseBuffer, PathBuffer) + pathBytes;
    const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[size]());
    auto* reparse = reinterpret_cast<TMountPointReparseBuffer*>(buffer.get());
    reparse->ReparseTag = IO_REPARSE_TAG_MOUNT_POINT;
    reparse->ReparseDataLength = static_cast<WORD>(size - offsetof(TMountPointReparseBuffer, SubstituteNameOffset));
    reparse->SubstituteNameLength = static_cast<WORD>(substituteBytes);
    reparse->PrintNameOffset = static_cast<WORD>(substituteBytes + sizeof(wchar_t));
    reparse->PrintNameLength = static_cast<WORD>(printBytes);
    std::memcpy(reparse->PathBuffer, substitute.data(), substituteBytes);
    std::memcpy(reinterpret_cast<std::uint8_t*>(reparse->PathBuffer) + reparse->PrintNameOffset, target.data(),
                printBytes);
    DWORD returned = 0;
    const bool made = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.get(), static_cast<DWORD>(size), nullptr,
                                      0, &returned, nullptr) != 0;
    CloseHandle(folder);
    if (!made) RemoveDirectoryW(link.c_str());
    return made;
}

// Wine's own export: the Unix path of a Windows path.
inline std::string UnixPath(const std::wstring& path) {
    using TUnixFileName = char*(CDECL*)(LPCWSTR);
    const auto unixFileName = reinterpret_cast<TUnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixFileName) return "";
    char* name = unixFileName(path.c_str());
    if (!name) return "";
    const std::string result = name;
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

// Wine starts Unix programs as it starts Windows ones, but the handle it gives
// back does not wait for them: callers look for what the program does.
inline bool RunUnix(const std::wstring& commandLine) {
    std::wstring line = commandLine;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    WaitForSingleObject(process.hProcess, static_cast<DWORD>(UnixProgramTimeoutMs));
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

inline std::wstring Quoted(const std::string& text) { return L"\"" + runtime::WideFromUtf8(text) + L"\""; }

}  // namespace detail

// Makes `link` (UTF-8, not there yet) a link to the folder `target`; with
// `replace`, an existing link at `link` is re-pointed in one step.
inline bool MakeFolderLink(const std::string& link, const std::string& target, bool replace = false) {
    const std::wstring wideLink = runtime::WideFromUtf8(link);
    const std::wstring wideTarget = runtime::WideFromUtf8(target);
    if (!RunsUnderWine()) {
        if (replace) RemoveDirectoryW(wideLink.c_str());
        return detail::MakeJunction(wideLink, wideTarget);
    }
    const std::size_t slash = link.find_last_of('\\');
    const std::string unixParent = detail::UnixPath(runtime::WideFromUtf8(link.substr(0, slash)));
    const std::string unixTarget = detail::UnixPath(wideTarget);
    if (unixParent.empty() || unixTarget.empty()) return false;
    const std::string unixLink = unixParent + "/" + link.substr(slash + 1);
    // -n: a link to a folder is replaced itself, not entered.
    if (!detail::RunUnix(L"/bin/ln -s" + std::wstring(replace ? L"fn " : L" ") + detail::Quoted(unixTarget) + L" " +
                         detail::Quoted(unixLink)))
        return false;
    // Wine does not wait for a Unix program as for its own: the link shows when ln has run.
    for (const ULONGLONG end = GetTickCount64() + detail::UnixProgramTimeoutMs; GetTickCount64() < end; Sleep(20)) {
        const DWORD attributes = GetFileAttributesW(wideLink.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return true;
    }
    return false;
}

// Removes a link made by MakeFolderLink, never what it names.
inline void RemoveFolderLink(const std::string& link) {
    if (!RunsUnderWine()) {
        RemoveDirectoryW(runtime::WideFromUtf8(link).c_str());
        return;
    }
    const std::size_t slash = link.find_last_of('\\');
    const std::string unixParent = detail::UnixPath(runtime::WideFromUtf8(link.substr(0, slash)));
    if (unixParent.empty()) return;
    detail::RunUnix(L"/bin/rm -f " + detail::Quoted(unixParent + "/" + link.substr(slash + 1)));
    // As for ln: gone once rm has run.
    for (const ULONGLONG end = GetTickCount64() + detail::UnixProgramTimeoutMs;
         GetTickCount64() < end && GetFileAttributesW(runtime::WideFromUtf8(link).c_str()) != INVALID_FILE_ATTRIBUTES;)
        Sleep(20);
}

}  // namespace testsupport
