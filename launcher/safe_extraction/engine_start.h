// Starting the setup engine through the shell without letting the user's own
// registry decide what runs.
#pragma once

#include <string>

#include "launcher/common/owned_handle.h"

namespace launcher {

// Asks the shell to open the program at `path` (UTF-8) with no parameters, in
// `folder` as its working directory, shown normally, and returns the started
// process. The program class comes from the machine's registry
// (HKEY_LOCAL_MACHINE\Software\Classes\exefile), never from the user's, whose
// entries would otherwise take precedence in the merged view. Raises
// EEngineStartError naming the program when it did not start.
TOwnedHandle StartSetupEngine(const std::string& path, const std::string& folder);

}  // namespace launcher
