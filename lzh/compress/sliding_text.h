// The part of the text (the window's start content, then the input) that the
// encoder still needs, in one contiguous buffer that input is appended to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lzh/common/caller_memory.h"
#include "lzh/compress/match_finder.h"

namespace lzh {

class TSlidingText : public TCallerMemory {
   public:
    // Holds at most `capacity` bytes from the oldest one still needed on.
    explicit TSlidingText(std::size_t capacity);

    // Back to the start: the RingStart spaces of the window's start content.
    void Reset();

    // The first position not yet held.
    std::uint32_t End() const { return First + static_cast<std::uint32_t>(Used); }
    // Valid until the next Append.
    TTextView View() const { return TTextView{Bytes.data(), First}; }
    std::uint8_t ByteAt(std::uint32_t pos) const { return Bytes[pos - First]; }

    // Appends up to count bytes, as many as fit while the positions from keepFrom
    // on are kept (those before it may go); returns how many it took.
    std::size_t Append(const std::uint8_t* data, std::size_t count, std::uint32_t keepFrom);

   private:
    std::size_t Capacity;
    // Twice the capacity, so that the kept bytes move to the front at most once
    // per `capacity` bytes appended.
    std::vector<std::uint8_t, TCallerAllocator<std::uint8_t>> Bytes;
    std::uint32_t First = 0;  // the position of Bytes[0]
    std::size_t Used = 0;
};

}  // namespace lzh
