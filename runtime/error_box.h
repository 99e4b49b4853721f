// The class library's default report of an error that nothing caught.
#pragma once

#include <string>

namespace runtime {

// The box's text for an error given by its parts, from the string table's
// format: the class, the running executable's file name, the place it was
// raised and the message.
std::string ErrorReportText(const char* className, const void* raiseAddress, const std::string& message);

// Shows `text` in a task-modal message box with the error icon and no owner;
// the caption comes from the executable's string table.
void ShowErrorBox(const std::string& text);

}  // namespace runtime
