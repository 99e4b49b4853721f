// Bits written most significant first, zero bits padding the last byte.
#pragma once

#include <cstdint>
#include <vector>

namespace lzh {

class TBitWriter {
   public:
    explicit TBitWriter(std::vector<std::uint8_t>& out) : Out(out) {}

    // Appends the low `count` bits of `bits` (count up to 32), the highest first.
    void Put(std::uint32_t bits, int count) {
        for (int i = count - 1; i >= 0; --i) {
            Pending = static_cast<std::uint8_t>((Pending << 1) | ((bits >> i) & 1u));
            if (++Filled == 8) {
                Out.push_back(Pending);
                Pending = 0;
                Filled = 0;
            }
        }
    }

    void Finish() {
        if (Filled > 0) Out.push_back(static_cast<std::uint8_t>(Pending << (8 - Filled)));
        Pending = 0;
        Filled = 0;
    }

   private:
    std::vector<std::uint8_t>& Out;
    std::uint8_t Pending = 0;
    int Filled = 0;
};

}  // namespace lzh
