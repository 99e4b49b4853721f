// Keeping DLLs beside the executable (typically in a download folder) out of an
// elevated process.
#pragma once

#include <windows.h>

#include <string>

namespace launcher {

using TSetDefaultDllDirectories = BOOL(WINAPI*)(DWORD);

// Restricts the search of every later DLL load to the system folder with
// SetDefaultDllDirectories (looked up at run time, since Windows 7 without its
// update lacks it) and returns true. Where it is missing or fails, takes at
// least the current folder out of the search and returns false: the
// application folder would stay first for the DLLs that the shell and COM
// load by name later, so the run must not go on.
bool RestrictDllSearchToSystemFolder();
// The same with the function given (null: missing).
bool RestrictDllSearchWith(TSetDefaultDllDirectories setDefaultDllDirectories);

// What the error box says when the restriction is not possible.
std::string DllSearchNotRestrictedMessage();

}  // namespace launcher
