// The one place where the library's error kinds become lzh.h's result codes.
#pragma once

#include "lzh.h"
#include "lzh/common/errors.h"

namespace lzh::capi {

constexpr int ResultCode(TErrorKind kind) {
    switch (kind) {
        case TErrorKind::Format: return LZH_ERROR_FORMAT;
        case TErrorKind::Capacity: return LZH_ERROR_CAPACITY;
        case TErrorKind::Io: return LZH_ERROR_IO;
        case TErrorKind::Memory: return LZH_ERROR_MEMORY;
        case TErrorKind::Limit: return LZH_ERROR_LIMIT;
        case TErrorKind::Size: return LZH_ERROR_SIZE;
    }
    return LZH_ERROR_IO;
}

}  // namespace lzh::capi
