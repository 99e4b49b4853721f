// The class library's default report of an error that nothing caught.
#pragma once

#include <string>

#include "runtime/exception.h"

namespace runtime {

// Shows the error in a task-modal message box with the error icon and no
// owner; caption and text format come from the executable's string table.
void ShowException(const Exception& error);
// The same for an error of another family (the LZH library's), given by its parts.
void ShowError(const char* className, const void* raiseAddress, const std::string& message);

}  // namespace runtime
