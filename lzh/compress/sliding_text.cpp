/*
 * Appends input behind the start content that Reset lays down, sliding the kept bytes to the front
 * only when the buffer's end is reached.
 */
#include "lzh/compress/sliding_text.h"

#include <algorithm>
#include <cstring>

#include "lzh/common/format.h"

namespace lzh {

TSlidingText::TSlidingText(std::size_t capacity) : Capacity(capacity), Bytes(2 * capacity) {}

void TSlidingText::Reset() {
    First = 0;
    Used = RingStart;
    std::memset(Bytes.data(), RingFill, RingStart);
}

std::size_t TSlidingText::Append(const std::uint8_t* data, std::size_t count, std::uint32_t keepFrom) {
    keepFrom = std::max(keepFrom, First);
    const std::size_t kept = End() - keepFrom;
    // The inner min keeps the subtraction from wrapping; with capacity 100 and 70 kept, 50 offered
    // bytes give 30.
    const std::size_t taken = std::min(count, Capacity - std::min(Capacity, kept));
    if (taken == 0) return 0;
    if (Used + taken > Bytes.size()) {
        std::memmove(Bytes.data(), Bytes.data() + (keepFrom - First), kept);
        First = keepFrom;
        Used = kept;
    }
    std::memcpy(Bytes.data() + Used, data, taken);
    Used += taken;
    return taken;
}

}  // namespace lzh
