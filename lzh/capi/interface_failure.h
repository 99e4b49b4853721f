// How the C interface's objects keep the reason for their last failure.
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

}  // namespace lzh::capi
