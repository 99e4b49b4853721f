// The program's frame: the application object around the main block, and the
// default handling of an error that leaves the main block.
#pragma once

#include "runtime/application.h"

namespace runtime {

// Returns the program's exit code.
using TMainBlock = unsigned long (*)(TApplication& application);

// Runs the main block with the application object and returns the exit code:
// the block's own when it returns; 1 when an error leaves it, after every
// clean-up of the main block has run and the error has been reported: in the
// error box where a person can see it, else (a service's or another hidden
// window station) in the Application event log and on standard error.
unsigned long RunProgram(TMainBlock mainBlock) noexcept;

}  // namespace runtime
