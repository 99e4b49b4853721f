// The launcher's main sequence.
#pragma once

#include "runtime/application.h"

namespace launcher {

// Titles the application, writes the payload into a new extraction folder,
// unpacks the setup engine and asks the shell to start it. Errors are not
// caught here: they end the program through the default error handling, so a
// setup engine that did not unpack is never started.
void RunLauncher(runtime::TApplication& application);

// The main block where the DLL search cannot be kept from the download
// folder: titles the application and ends in the error box, before anything is written.
void RefuseToRunWithoutDllSearchRestriction(runtime::TApplication& application);

}  // namespace launcher
