// Writes tokens of the bitstream: symbols with the adaptive model run in step
// with the decoder's, offsets with their fixed prefix code.
#pragma once

#include <cstdint>
#include <vector>

#include "lzh/common/caller_memory.h"
#include "lzh/compress/bit_writer.h"
#include "lzh/common/format.h"
#include "lzh/common/model.h"

namespace lzh {

class TTokenWriter : public TCallerMemory {
   public:
    explicit TTokenWriter(TCallerVector<std::uint8_t>& out);

    void Literal(std::uint8_t byte) { Symbol(byte); }
    // A copy of length (3..60) bytes starting offset + 1 (1..4096) bytes back.
    void Copy(int length, int offset);
    // Bits outside the token grammar, for hand-made test streams.
    void RawBits(std::uint32_t bits, int count) { Bits.Put(bits, count); }
    // Pads the last byte with zero bits.
    void Finish() { Bits.Finish(); }

   private:
    void Symbol(int symbol);

    TBitWriter Bits;
    TCallerVector<std::uint16_t> Freq;
    TCallerVector<std::int16_t> Child;
    TCallerVector<std::int16_t> Parent;
    TModelTables Model;
};

}  // namespace lzh
