// The program's frame: the application object around the main block, and the
// default handling of an error that leaves the main block.
#pragma once

#include "runtime/application.h"

namespace runtime {

using TMainBlock = void (*)(TApplication& application);

// Runs the main block with the application object and returns the exit code:
// 0 when it returns; 1 when an error leaves it, after every clean-up of the
// main block has run and the error box has been closed.
int RunProgram(TMainBlock mainBlock) noexcept;

}  // namespace runtime
