#include "lzh/common/errors.h"

namespace lzh {

// Not inlined, so that the return address is the raising code, not this constructor's caller's caller.
__attribute__((noinline)) ELibraryError::ELibraryError(TErrorKind kind, std::string message)
    : ErrorKind(kind), Message(std::move(message)), RaisedAt(__builtin_return_address(0)) {}

}  // namespace lzh
