// The launcher's main sequence.
#pragma once

#include "runtime/application.h"

namespace launcher {

// Titles the application, writes the payload into the extraction folder,
// unpacks the setup engine and asks the shell to start it. Errors are not
// caught here: they end the program through the default error handling, so a
// setup engine that did not unpack is never started.
void RunLauncher(runtime::TApplication& application);

}  // namespace launcher
