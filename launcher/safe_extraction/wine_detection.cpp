/*
 * Tells Wine from Windows by an extra function that Wine's ntdll exports.
 */
#include "launcher/safe_extraction/wine_detection.h"

#include <windows.h>

namespace launcher {

bool RunsUnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace launcher
