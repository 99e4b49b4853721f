// The launcher's main sequence.
#pragma once

#include "runtime/application.h"

namespace launcher {

// Titles the application, writes the payload into a new extraction folder,
// unpacks the setup engine, starts it with the arguments this process was
// given, waits until the engine and everything it started have ended,
// removes the run's folder when the engine succeeded, and returns the
// engine's exit code. Errors are not caught here: they end the program
// through the default error handling, so a setup engine that did not unpack
// is never started.
unsigned long RunLauncher(runtime::TApplication& application);

// The main block where the DLL search cannot be kept from the download
// folder: titles the application and ends in the error box, before anything is written.
unsigned long RefuseToRunWithoutDllSearchRestriction(runtime::TApplication& application);

}  // namespace launcher
