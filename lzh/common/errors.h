// The two error classes of the decompression subsystem. ElzhException belongs
// to the token decoder and its work tables, ELzrw1Exception to the file and
// block layer.
#pragma once

#include "runtime/exception.h"

namespace lzh {

RUNTIME_DECLARE_EXCEPTION(ElzhException, runtime::Exception);
RUNTIME_DECLARE_EXCEPTION(ELzrw1Exception, runtime::Exception);

}  // namespace lzh
