// Bytes in memory read from the front, as a transport's reader hands them out.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lzh {

struct TMemorySource {
    const std::uint8_t* Next;
    std::size_t Left;

    // Moves up to count bytes into buffer: the number moved, 0 once all are taken.
    std::int32_t ReadInto(std::uint8_t* buffer, std::int32_t count) {
        const std::size_t n = std::min(static_cast<std::size_t>(count), Left);
        if (n > 0) std::memcpy(buffer, Next, n);
        Next += n;
        Left -= n;
        return static_cast<std::int32_t>(n);
    }
};

}  // namespace lzh
