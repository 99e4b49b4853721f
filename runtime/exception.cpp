#include "runtime/exception.h"

#include <utility>

namespace runtime {

// Not inlined, so that the return address is the raising code, not this constructor's caller's caller.
__attribute__((noinline)) Exception::Exception(std::string message)
    : Message(std::move(message)), RaisedAt(__builtin_return_address(0)) {}

}  // namespace runtime
