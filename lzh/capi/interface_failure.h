// How the C interface's calls check the buffers handed in, and how its objects
// keep the reason for their last failure.
#pragma once

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <system_error>

#include "lzh/capi/result_codes.h"
#include "lzh/common/errors.h"

namespace lzh::capi {

// Stores text as object's Message (cut short where it does not fit) and returns result.
template <class TObject>
int Fail(TObject& object, int result, const char* text) {
    std::strncpy(object.Message, text, sizeof object.Message - 1);
    object.Message[sizeof object.Message - 1] = '\0';
    return result;
}

// The result of the exception being handled, its message stored in object. For
// use in a catch block only. The library's errors carry their kind; what the
// standard library raises is memory, or threads and locks the system could not give.
template <class TObject>
int FailWithCurrentException(TObject& object) noexcept {
    try {
        throw;
    } catch (const ELibraryError& error) {
        return Fail(object, ResultCode(error.Kind()), error.what());
    } catch (const std::bad_alloc&) {
        return Fail(object, LZH_ERROR_MEMORY, "LZH : out of memory");
    } catch (const std::length_error&) {
        return Fail(object, LZH_ERROR_MEMORY, "LZH : out of memory");
    } catch (const std::system_error& error) {
        std::snprintf(object.Message, sizeof object.Message, "LZH : out of system resources: %s", error.what());
        return LZH_ERROR_MEMORY;
    } catch (...) {
        return Fail(object, LZH_ERROR_MEMORY, "LZH : out of system resources");
    }
}

// A NULL buffer (or one whose data is NULL while it has bytes), or a position past its size.
template <class TBuffer, class TData>
bool Invalid(const TBuffer* buffer, TData TBuffer::*data) {
    return buffer == nullptr || (buffer->*data == nullptr && buffer->size > 0) || buffer->pos > buffer->size;
}

}  // namespace lzh::capi
