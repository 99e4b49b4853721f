// The text of the box that reports an error nothing caught.
#pragma once

#include <string>

#include "runtime/exception.h"

namespace runtime {

// The box text: `format` (the string table's "Exception %s im Modul %s bei
// %p.\n%s%s") filled with the class name, the executable's file name without
// its folder and cut to 63 characters (UTF-8, never inside one), the raise address, the message, and a
// period unless the message is empty or already ends with one.
std::string ErrorBoxText(const std::string& format, const char* className, const void* raiseAddress,
                         const std::string& message, const std::string& modulePath);
// The same for an error of the class library's family.
std::string ErrorBoxText(const std::string& format, const Exception& error, const std::string& modulePath);

}  // namespace runtime
