#include "launcher/safe_extraction/dll_search.h"

#include <windows.h>

namespace launcher {

void RestrictDllSearchToSystemFolder() {
    using TSetDefaultDllDirectories = BOOL(WINAPI*)(DWORD);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    // GetProcAddress returns a generic function pointer; the cast to the real type is the documented use.
    const auto setDefaultDllDirectories = kernel ? reinterpret_cast<TSetDefaultDllDirectories>(reinterpret_cast<void*>(
                                                       GetProcAddress(kernel, "SetDefaultDllDirectories")))
                                                 : nullptr;
    if (setDefaultDllDirectories && setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
    // Systems without it (Windows 7 without its update) still search the
    // current folder, which is the download folder: an empty DLL directory
    // takes it out of the search.
    SetDllDirectoryW(L"");
}

}  // namespace launcher
