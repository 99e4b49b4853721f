// The errors that end a run which could go on only by writing or starting
// through something others could redirect or change, or that could not start
// the setup engine it unpacked.
#pragma once

#include "runtime/exception.h"

namespace launcher {

RUNTIME_DECLARE_EXCEPTION(EUnsafeExtractionError, runtime::Exception);
RUNTIME_DECLARE_EXCEPTION(EEngineStartError, runtime::Exception);

}  // namespace launcher
