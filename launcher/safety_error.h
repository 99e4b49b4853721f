// The error that ends a run which could go on only by writing or starting
// through a path that others could redirect or change.
#pragma once

#include "runtime/exception.h"

namespace launcher {

RUNTIME_DECLARE_EXCEPTION(EUnsafeExtractionError, runtime::Exception);

}  // namespace launcher
