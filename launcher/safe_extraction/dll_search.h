// Keeping DLLs beside the executable (typically in a download folder) out of an
// elevated process.
#pragma once

namespace launcher {

// Restricts the search of every later DLL load to the system folder, where the
// system offers SetDefaultDllDirectories (looked up at run time, since older
// systems lack it); elsewhere at least the current folder leaves the search.
void RestrictDllSearchToSystemFolder();

}  // namespace launcher
