#include "launcher/safe_extraction/dll_search.h"

namespace launcher {

bool RestrictDllSearchToSystemFolder() {
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    // GetProcAddress returns a generic function pointer; the cast to the real type is the documented use.
    return RestrictDllSearchWith(kernel ? reinterpret_cast<TSetDefaultDllDirectories>(reinterpret_cast<void*>(
                                              GetProcAddress(kernel, "SetDefaultDllDirectories")))
                                        : nullptr);
}

bool RestrictDllSearchWith(TSetDefaultDllDirectories setDefaultDllDirectories) {
    if (setDefaultDllDirectories && setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) return true;
    // The current folder is the download folder too: an empty DLL directory
    // takes it out of the search while the error box is shown.
    SetDllDirectoryW(L"");
    return false;
}

std::string DllSearchNotRestrictedMessage() {
    return "Dieses Windows kann das Laden von DLLs nicht auf den Systemordner beschr\u00e4nken "
           "(SetDefaultDllDirectories fehlt; Update KB2533623). Das Setup startet nicht.";
}

}  // namespace launcher
