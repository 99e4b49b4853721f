// The temporary folder, and folders created with their missing parents.
#pragma once

#include <string>

#include "runtime/exception.h"

namespace launcher {

// The temporary folder cannot be had, or its path does not fit the launcher's buffer.
RUNTIME_DECLARE_EXCEPTION(ETempFolderError, runtime::Exception);

// The user's temporary folder from GetTempPathA, ending in "\". Raises
// ETempFolderError when the call fails or the path is longer than 254 characters.
std::string GetTempFolder();

// Creates the folder and every missing parent, outermost first. Reports
// nothing: a folder that cannot be made shows up when a file is created in it.
// A path of fewer than 3 characters (a drive such as "C:", "\") ends the walk.
void ForceFolder(std::string path);

}  // namespace launcher
