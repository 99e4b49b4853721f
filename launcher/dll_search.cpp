#include "launcher/dll_search.h"

#include <windows.h>

namespace launcher {

void RestrictDllSearchToSystemFolder() {
    using TSetDefaultDllDirectories = BOOL(WINAPI*)(DWORD);
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    if (!kernel) return;
    // GetProcAddress returns a generic function pointer; the cast to the real type is the documented use.
    const auto setDefaultDllDirectories = reinterpret_cast<TSetDefaultDllDirectories>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
    if (setDefaultDllDirectories) setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace launcher
