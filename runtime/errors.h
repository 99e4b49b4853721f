// The class library's error classes for resources, files and memory. Their
// messages are texts of the executable's string table, filled in by the raiser.
#pragma once

#include "runtime/exception.h"

namespace runtime {

RUNTIME_DECLARE_EXCEPTION(EResNotFound, Exception);
RUNTIME_DECLARE_EXCEPTION(EFCreateError, Exception);
RUNTIME_DECLARE_EXCEPTION(EWriteError, Exception);
RUNTIME_DECLARE_EXCEPTION(EOutOfMemory, Exception);

}  // namespace runtime
