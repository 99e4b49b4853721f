// The class library's default report of an error that nothing caught.
#pragma once

#include <string>

#include "runtime/exception.h"

namespace runtime {

// The box's text for the error, from the string table's format: the class,
// the running executable's file name, the place it was raised and the message.
std::string ExceptionText(const Exception& error);

// Shows the error in a task-modal message box with the error icon and no
// owner; caption and text format come from the executable's string table.
void ShowException(const Exception& error);

}  // namespace runtime
