// Bits written most significant first, zero bits padding the last byte.
#pragma once

#include <cstdint>

#include "lzh/common/caller_memory.h"

namespace lzh {

class TBitWriter {
   public:
    explicit TBitWriter(TCallerVector<std::uint8_t>& out) : Out(out) {}

    // Appends the low `count` bits of `bits` (count up to 32), the highest first.
    void Put(std::uint32_t bits, int count) {
        Pending = (Pending << count) | (bits & ((std::uint64_t{1} << count) - 1));
        Filled += count;
        // Fewer than 8 bits stay behind, so the next Put of up to 32 fits in 64.
        while (Filled >= 8) {
            Filled -= 8;
            Out.push_back(static_cast<std::uint8_t>(Pending >> Filled));
        }
    }

    void Finish() {
        if (Filled > 0) Out.push_back(static_cast<std::uint8_t>(Pending << (8 - Filled)));
        Pending = 0;
        Filled = 0;
    }

   private:
    TCallerVector<std::uint8_t>& Out;
    std::uint64_t Pending = 0;  // the low Filled bits are not yet in Out
    int Filled = 0;
};

}  // namespace lzh
