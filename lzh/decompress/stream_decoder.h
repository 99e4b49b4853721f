// The streaming decoder: an LZH image, header first, taken in pieces of any
// size and given out in pieces of any size, in memory lent by its owner (the
// work tables and one input buffer), so a stream of any length needs no more.
// The bytes and the failures are those of the memory form on the same image.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lzh/common/format.h"
#include "lzh/common/model.h"
#include "lzh/decompress/bit_input.h"
#include "lzh/decompress/work_tables.h"

namespace lzh {

// The input buffer as the bit input reads it: the bytes from Next to End.
struct TStreamInput {
    std::uint8_t* Next = nullptr;
    std::uint8_t* End = nullptr;

    int FreeBytes() const { return static_cast<int>(End - Next); }
    const std::uint8_t* Cursor() const { return Next; }
    void Skip(int count) { Next += count; }
    bool TakeByte(std::uint8_t& byte) {
        if (Next == End) return false;
        byte = *Next++;
        return true;
    }
};

// Bytes offered to one call and how far the call got: it takes from Data + Pos
// up to Data + Size and advances Pos.
template <class TByte>
struct TStreamBytes {
    TByte* Data;
    std::size_t Size;
    std::size_t& Pos;
};

class TStreamDecoder {
   public:
    enum class TPhase {
        None,      // no stream begun, or one dropped
        Header,    // taking the 8-byte header
        Body,      // decoding the bitstream
        Finished,  // all OriginalSize bytes handed out
        Failed     // a call raised; the stream is over
    };

    // buffer holds bufferSize bytes (more than TokenInputBound) of input between calls.
    TStreamDecoder(const TWorkTables& tables, std::uint8_t* buffer, std::size_t bufferSize);

    // Starts a new stream, dropping one in progress.
    void Begin();
    // Ends a stream in progress: its memory is about to serve something else.
    void Drop() { Phase = TPhase::None; }
    TPhase State() const { return Phase; }

    // Takes what input it can and hands out what output it can; returns true once
    // every byte of the stream has been handed out. inputEnds: in holds the input's
    // last byte. Raises the memory form's errors (ELzrw1Exception for the header,
    // ElzhException for the bitstream), naming the input "input"; the stream is
    // then Failed. In phase None or Failed nothing is done and false is returned.
    bool Decode(TStreamBytes<const std::uint8_t> in, TStreamBytes<std::uint8_t> out, bool inputEnds);

    // The header's OriginalSize once it has been taken, else -1.
    std::int64_t OriginalSize() const { return Size; }
    // The bytes of input the stream occupies, once it has finished; 0 before.
    std::uint64_t InputUsed() const { return Used; }

   private:
    void TakeHeader(TStreamBytes<const std::uint8_t>& in, bool inputEnds);
    std::size_t TakeInput(TStreamBytes<const std::uint8_t>& in);
    std::size_t HandOut(TStreamBytes<std::uint8_t>& out);
    void DecodeTokens(bool inputEnds);
    void Finish();

    const TModelTables Model;
    std::uint8_t* const Ring;
    std::uint8_t* const Buffer;
    const std::size_t BufferSize;

    TPhase Phase = TPhase::None;
    std::uint8_t Header[HeaderSize] = {};
    int HeaderHave = 0;
    std::int64_t Size = -1;
    std::int32_t Remaining = 0;  // bytes still to decode
    int RingPos = RingStart;     // where the next decoded byte goes
    int Pending = 0;             // decoded bytes before RingPos not yet handed out
    decoding::TBits Bits;
    decoding::TBitFeed<TStreamInput> Feed;
    std::uint64_t Dropped = 0;  // input bytes moved out of the buffer's front, all taken by the bit input
    std::uint64_t Used = 0;
};

}  // namespace lzh
