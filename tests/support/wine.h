// Whether the tests run under Wine, for the cases where Wine shows less than Windows.
#pragma once

#include <windows.h>

namespace testsupport {

inline bool RunsUnderWine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

}  // namespace testsupport
