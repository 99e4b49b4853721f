#include "lzh/decoder.h"

#include <cstring>
#include <memory>
#include <new>

#include "lzh/decoder_messages.h"
#include "lzh/decoder_test_access.h"
#include "lzh/errors.h"
#include "lzh/format.h"
#include "lzh/model.h"
#include "lzh/offset_code.h"

namespace lzh {

namespace {

// The work tables, obtained in this order and given back in the reverse order
// (members are destroyed last to first).
struct TWorkTables {
    std::unique_ptr<std::uint8_t[]> RingBuffer;
    std::unique_ptr<std::uint16_t[]> NodeFreq;
    std::unique_ptr<std::int16_t[]> NodeParent;
    std::unique_ptr<std::int16_t[]> NodeChild;
};

// The decoder's module-level state; one stream is decoded at a time.
struct TDecoderState {
    std::uint16_t BitBuffer = 0;  // fetched bits, the next one in bit 15, zeros below the valid ones
    std::uint8_t BitCount = 0;    // valid bits in BitBuffer, 0..16
    std::uint8_t RealBits = 0;    // of those, the leading ones that came from delivered bytes
    std::uint8_t* RingBuffer = nullptr;
    std::uint16_t RingPos = 0;
    std::int32_t DecodedCount = 0;
    TModelTables Model{};
    BlockIoProc ReadProc = nullptr;
    BlockIoProc WriteProc = nullptr;
    std::uint8_t UnsetWindowFill = 0;  // what positions RingStart..4095 hold before they are written
};

TDecoderState State;

template <typename T>
std::unique_ptr<T[]> Obtain(int count) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[static_cast<std::size_t>(count)]);
}

TWorkTables AllocWorkTables() {
    TWorkTables tables;
    tables.RingBuffer = Obtain<std::uint8_t>(RingSize);
    if (tables.RingBuffer) tables.NodeFreq = Obtain<std::uint16_t>(FreqEntries);
    if (tables.NodeFreq) tables.NodeParent = Obtain<std::int16_t>(ParentEntries);
    if (tables.NodeParent) tables.NodeChild = Obtain<std::int16_t>(ChildEntries);
    if (!tables.NodeChild) throw ElzhException(NoTableMemoryMessage);
    State.BitBuffer = 0;
    State.BitCount = 0;
    State.RealBits = 0;
    return tables;
}

// Keeps 9 to 16 bits in the buffer. A byte the reader does not deliver counts as
// eight zero bits that no input supplied; consuming one of them is an error.
inline void Refill() {
    while (State.BitCount <= 8) {
        std::uint8_t byte = 0;
        std::uint16_t actual = 0;
        State.ReadProc(&byte, 1, actual);
        if (actual != 1) {
            byte = 0;
        } else if (State.RealBits == State.BitCount) {
            State.RealBits = static_cast<std::uint8_t>(State.RealBits + 8);
        }
        State.BitBuffer = static_cast<std::uint16_t>(State.BitBuffer | (byte << (8 - State.BitCount)));
        State.BitCount = static_cast<std::uint8_t>(State.BitCount + 8);
    }
}

inline void Consume(int bits) {
    if (State.RealBits < bits) throw ElzhException(TruncatedMessage);
    State.RealBits = static_cast<std::uint8_t>(State.RealBits - bits);
    State.BitBuffer = static_cast<std::uint16_t>(State.BitBuffer << bits);
    State.BitCount = static_cast<std::uint8_t>(State.BitCount - bits);
}

inline int ReadBit() {
    Refill();
    const int bit = State.BitBuffer >> 15;
    Consume(1);
    return bit;
}

inline int ReadEightBits() {
    Refill();
    const int bits = State.BitBuffer >> 8;
    Consume(8);
    return bits;
}

inline int DecodeSymbol() {
    int c = State.Model.NodeChild[RootPos];
    while (c < NodeCount) c = State.Model.NodeChild[c + ReadBit()];
    const auto symbol = static_cast<std::int16_t>(c - NodeCount);
    UpdateModel(State.Model, symbol);
    return symbol;
}

inline int DecodeOffset() {
    int i = ReadEightBits();
    const int upper = OffsetTables.UpperBits[static_cast<std::size_t>(i)];
    const int more = OffsetTables.CodeLen[static_cast<std::size_t>(i)] - 2;
    for (int n = 0; n < more; ++n) i = 2 * i + ReadBit();
    return (upper << OffsetLowBits) | (i & ((1 << OffsetLowBits) - 1));
}

inline void Emit(std::uint8_t byte) {
    std::uint16_t actual = 0;
    State.WriteProc(&byte, 1, actual);
    State.RingBuffer[State.RingPos] = byte;
    State.RingPos = static_cast<std::uint16_t>((State.RingPos + 1) & RingMask);
    ++State.DecodedCount;
}

}  // namespace

void DecodeLzhStream(std::int32_t targetSize, BlockIoProc readProc, BlockIoProc writeProc) {
    const TWorkTables tables = AllocWorkTables();
    State.RingBuffer = tables.RingBuffer.get();
    State.Model = TModelTables{tables.NodeFreq.get(), tables.NodeChild.get(), tables.NodeParent.get()};
    State.ReadProc = readProc;
    State.WriteProc = writeProc;

    InitModel(State.Model);
    std::memset(State.RingBuffer, RingFill, RingStart);
    std::memset(State.RingBuffer + RingStart, State.UnsetWindowFill, RingSize - RingStart);
    State.RingPos = RingStart;
    State.DecodedCount = 0;

    while (State.DecodedCount < targetSize) {
        const int symbol = DecodeSymbol();
        if (symbol < LiteralCount) {
            Emit(static_cast<std::uint8_t>(symbol));
            continue;
        }
        const int offset = DecodeOffset();
        const int length = symbol - CopyLengthBias;
        if (length > targetSize - State.DecodedCount) throw ElzhException(OverrunMessage);
        const int source = (State.RingPos - offset - 1) & RingMask;
        for (int k = 0; k < length; ++k) Emit(State.RingBuffer[(source + k) & RingMask]);
    }
}

namespace testaccess {

void SetUnsetWindowFill(std::uint8_t value) { State.UnsetWindowFill = value; }

}  // namespace testaccess

}  // namespace lzh
