// The class library's default report of an error that nothing caught.
#pragma once

#include "runtime/exception.h"

namespace runtime {

// Shows the error in a task-modal message box with the error icon and no
// owner; caption and text format come from the executable's string table.
void ShowException(const Exception& error);

}  // namespace runtime
