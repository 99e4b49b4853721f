#include "lzh/decompress/decoder.h"

#include <algorithm>
#include <cstring>

#include "lzh/decompress/block_io.h"
#include "lzh/decompress/decoder_messages.h"
#include "lzh/decompress/decoder_test_access.h"
#include "lzh/common/errors.h"
#include "lzh/common/format.h"
#include "lzh/common/inlining.h"
#include "lzh/common/model.h"
#include "lzh/decompress/token_reading.h"
#include "lzh/decompress/work_tables.h"

namespace lzh {

namespace {

using namespace decoding;

// --- where the input bytes come from -------------------------------------

// The caller's read procedure: every byte is one call, so none can be taken early.
struct TProcInput {
    BlockIoProc ReadProc;

    int FreeBytes() const { return 0; }
    const std::uint8_t* Cursor() const { return nullptr; }
    void Skip(int) {}
    bool TakeByte(std::uint8_t& byte) {
        std::uint16_t actual = 0;
        ReadProc(&byte, 1, actual);
        return actual == 1;
    }
};

// The block reader's buffer, read in place. The rest of the current block can be
// taken early with no effect outside the decoder; beyond it every byte goes
// through ReadInputBlock, so the file is read exactly when the reader would read it.
struct TBlockInput {
    TBlockState& Block;

    int FreeBytes() const { return Block.InCount - Block.InPos + 1; }
    const std::uint8_t* Cursor() const { return Block.InBuffer + Block.InPos - 1; }
    void Skip(int count) { Block.InPos = static_cast<std::uint16_t>(Block.InPos + count); }
    bool TakeByte(std::uint8_t& byte) {
        std::uint16_t actual = 0;
        ReadInputBlock(Block, &byte, 1, actual);
        return actual == 1;
    }
};

// --- where the output bytes go, and the window --------------------------------
//
// Each output keeps its cold part in itself and hands the decoding loop a small
// hot part (TPos) to hold in a local variable: the loop passes it in and gets it
// back, so no address of it ever leaves the loop.

// The caller's write procedure, one call per byte; the window is the ring buffer,
// each byte stored there after it is handed over. The hot part is RingPos.
class TProcOutput {
   public:
    using TPos = int;

    TProcOutput(BlockIoProc writeProc, std::uint8_t* ring) : WriteProc(writeProc), Ring(ring) {}

    TPos Start() const { return RingStart; }
    void Finish(TPos) const {}

    TPos Literal(TPos pos, std::uint8_t byte) const { return Put(pos, byte); }

    // Each byte is read from the window just before it is stored, so a copy may
    // repeat the bytes it is producing.
    TPos Copy(TPos pos, int offset, int length) const {
        const int source = pos - offset - 1;
        for (int k = 0; k < length; ++k) pos = Put(pos, Ring[(source + k) & RingMask]);
        return pos;
    }

   private:
    TPos Put(TPos pos, std::uint8_t byte) const {
        std::uint16_t actual = 0;
        WriteProc(&byte, 1, actual);
        Ring[pos] = byte;
        return (pos + 1) & RingMask;
    }

    BlockIoProc WriteProc;
    std::uint8_t* Ring;
};

// The block writer's buffer, written in place; the byte that finds it full goes
// through WriteOutputBlock, which writes the block first. The window is read
// from the buffer itself where it holds the bytes in question, and from the
// ring buffer for older ones: the ring takes the last RingSize bytes of each
// block just before the block is written, so every window position holds what
// the byte-wise window would hold whenever it is read. The hot part is the
// pointer to the next free byte, OutPos in the block state; it is stored back
// before the writer runs and when decoding ends.
class TBlockOutput {
   public:
    using TPos = std::uint8_t*;

    TBlockOutput(TBlockState& block, std::uint8_t* ring)
        : Block(block),
          Base(block.OutBuffer),
          End(block.OutBuffer + IoBlockSize),
          Ring(ring),
          HistoryStart(block.OutPos - 1),
          RingAtBase((RingStart - (block.OutPos - 1)) & RingMask) {}

    TPos Start() const { return Base + Block.OutPos - 1; }
    void Finish(TPos next) const { Block.OutPos = static_cast<std::uint16_t>(next - Base + 1); }

    TPos Literal(TPos next, std::uint8_t byte) {
        if (next == End) return PutIntoNextBlock(next, byte);
        *next = byte;
        return next + 1;
    }

    TPos Copy(TPos next, int offset, int length) {
        const std::ptrdiff_t source = (next - Base) - offset - 1;
        // Whole 8-byte moves may run up to 7 bytes past the copy, into room that the
        // next bytes overwrite; a source at least 8 bytes back is final before it is read.
        if (source >= HistoryStart && End - next >= length + 7) {
            const std::uint8_t* from = Base + source;
            if (offset >= 7) {
                for (int k = 0; k < length; k += 8) std::memcpy(next + k, from + k, 8);
            } else {
                for (int k = 0; k < length; ++k) next[k] = from[k];
            }
            return next + length;
        }
        return CopyAcrossEdges(next, offset, length);
    }

   private:
    // A copy whose source lies before the buffer's stream bytes or which fills the block.
    LZH_OUT_OF_LINE TPos CopyAcrossEdges(TPos next, int offset, int length) {
        for (int k = 0; k < length; ++k) {
            const std::ptrdiff_t at = (next - Base) - offset - 1;
            const std::uint8_t byte =
                at >= HistoryStart ? Base[at] : Ring[static_cast<std::size_t>(RingAtBase + at) & RingMask];
            next = next == End ? PutIntoNextBlock(next, byte) : (*next = byte, next + 1);
        }
        return next;
    }

    LZH_OUT_OF_LINE TPos PutIntoNextBlock(TPos next, std::uint8_t byte) {
        // IoBlockSize is a multiple of RingSize, so every block starts at the same window position.
        for (std::ptrdiff_t i = std::max<std::ptrdiff_t>(HistoryStart, IoBlockSize - RingSize); i < IoBlockSize; ++i)
            Ring[static_cast<std::size_t>(RingAtBase + i) & RingMask] = Base[i];
        HistoryStart = 0;
        Finish(next);
        std::uint16_t actual = 0;
        WriteOutputBlock(Block, &byte, 1, actual);
        return Base + Block.OutPos - 1;
    }

    TBlockState& Block;
    std::uint8_t* const Base;
    std::uint8_t* const End;
    std::uint8_t* const Ring;
    std::ptrdiff_t HistoryStart;      // buffer index of the stream's first byte there
    const std::ptrdiff_t RingAtBase;  // window position of the buffer's first byte
};

template <class TInput, class TOutput>
void DecodeTokens(std::int32_t targetSize, const TModelTables& model, TBitFeed<TInput>& feed, TOutput& out) {
    const std::uint16_t* const freq = model.NodeFreq;
    TBits bits;
    typename TOutput::TPos pos = out.Start();
    try {
        // Bytes still to produce; a new token starts only while some are left.
        std::int32_t remaining = targetSize;
        while (remaining > 0) {
            int symbol = 0;
            if (freq[RootPos] != RebuildLimit) {
                symbol = DecodeSymbolCountingOnTheWay(model, bits, feed);
            } else {
                symbol = DecodeSymbol(model, bits, feed);
                RebuildAndUpdate(model, static_cast<std::int16_t>(symbol));
            }

            if (symbol < LiteralCount) {
                pos = out.Literal(pos, static_cast<std::uint8_t>(symbol));
                --remaining;
                continue;
            }
            const int offset = DecodeOffset(bits, feed);
            const int length = symbol - CopyLengthBias;
            if (length > remaining) throw ElzhException(TErrorKind::Format, OverrunMessage);
            pos = out.Copy(pos, offset, length);
            remaining -= length;
        }
    } catch (...) {
        out.Finish(pos);
        throw;
    }
    out.Finish(pos);
}

// Starts the model and the window in the work tables and decodes.
template <class TInput, class TMakeOutput>
void DecodeWith(const TWorkTables& tables, std::int32_t targetSize, TInput input, TMakeOutput makeOutput) {
    const TModelTables model{tables.NodeFreq.get(), tables.NodeChild.get(), tables.NodeParent.get()};
    std::uint8_t* const ring = tables.RingBuffer.get();
    InitModel(model);
    std::memset(ring, RingFill, RingStart);
    std::memset(ring + RingStart, testaccess::UnsetWindowFill(), RingSize - RingStart);
    auto out = makeOutput(ring);
    TBitFeed<TInput> feed{input};
    DecodeTokens(targetSize, model, feed, out);
}

}  // namespace

void DecodeThroughProcs(const TWorkTables& tables, std::int32_t targetSize, BlockIoProc readProc,
                        BlockIoProc writeProc) {
    DecodeWith(tables, targetSize, TProcInput{readProc},
               [&](std::uint8_t* ring) { return TProcOutput(writeProc, ring); });
}

void DecodeThroughBlocks(const TWorkTables& tables, TBlockState& block, std::int32_t targetSize) {
    DecodeWith(tables, targetSize, TBlockInput{block}, [&](std::uint8_t* ring) { return TBlockOutput(block, ring); });
}

}  // namespace lzh
