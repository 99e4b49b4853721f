// How the C interface's calls check the buffers handed in, and how its objects
// keep the reason for their last failure.
#pragma once

#include <cstring>

namespace lzh::capi {

// Stores text as object's Message (cut short where it does not fit) and returns result.
template <class TObject>
int Fail(TObject& object, int result, const char* text) {
    std::strncpy(object.Message, text, sizeof object.Message - 1);
    object.Message[sizeof object.Message - 1] = '\0';
    return result;
}

// A NULL buffer (or one whose data is NULL while it has bytes), or a position past its size.
template <class TBuffer, class TData>
bool Invalid(const TBuffer* buffer, TData TBuffer::*data) {
    return buffer == nullptr || (buffer->*data == nullptr && buffer->size > 0) || buffer->pos > buffer->size;
}

}  // namespace lzh::capi
