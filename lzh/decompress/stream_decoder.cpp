#include "lzh/decompress/stream_decoder.h"

#include <algorithm>
#include <cstring>

#include "lzh/common/errors.h"
#include "lzh/common/header.h"
#include "lzh/decompress/decoder_messages.h"
#include "lzh/decompress/decoder_test_access.h"
#include "lzh/decompress/messages.h"
#include "lzh/decompress/token_reading.h"

namespace lzh {

namespace {

using namespace decoding;

// The most bits one token takes. A symbol's code is its leaf's depth in the
// model's tree; a binary tree of SymbolCount leaves is at most SymbolCount - 1
// deep, whatever the counts (a tighter bound would rest on the counts' limit).
// A copy's offset adds at most 8 prefix bits and OffsetLowBits.
constexpr int MaxSymbolCodeBits = SymbolCount - 1;
constexpr int MaxOffsetCodeBits = 8 + OffsetLowBits;
constexpr int MaxTokenBits = MaxSymbolCodeBits + MaxOffsetCodeBits;

// The most input bytes the bit input takes while it decodes one token: the
// token's bits, plus a word it may fill ahead of them (bits it held before the
// token only lower the count). With this many bytes buffered, a token never
// asks for a byte the buffer lacks, so no byte is taken as missing before the
// input has really ended.
constexpr int TokenInputBound = (MaxTokenBits + WordBits + 7) / 8;

static_assert(MaxTokenBits == 327, "313 bits of symbol code and 14 of offset");

}  // namespace

TStreamDecoder::TStreamDecoder(const TWorkTables& tables, std::uint8_t* buffer, std::size_t bufferSize)
    : Model{tables.NodeFreq.get(), tables.NodeChild.get(), tables.NodeParent.get()},
      Ring(tables.RingBuffer.get()),
      Buffer(buffer),
      BufferSize(bufferSize) {}

void TStreamDecoder::Begin() {
    InitModel(Model);
    std::memset(Ring, RingFill, RingStart);
    std::memset(Ring + RingStart, testaccess::UnsetWindowFill(), RingSize - RingStart);
    Phase = TPhase::Header;
    HeaderHave = 0;
    Size = -1;
    Remaining = 0;
    RingPos = RingStart;
    Pending = 0;
    Bits = TBits{};
    Feed = TBitFeed<TStreamInput>{TStreamInput{Buffer, Buffer}};
    Dropped = 0;
    Used = 0;
}

bool TStreamDecoder::Decode(TStreamBytes<const std::uint8_t> in, TStreamBytes<std::uint8_t> out, bool inputEnds) {
    if (Phase == TPhase::None || Phase == TPhase::Failed) return false;
    try {
        if (Phase == TPhase::Header) TakeHeader(in, inputEnds);
        while (Phase == TPhase::Body) {
            std::size_t progress = HandOut(out);
            if (Remaining == 0 && Pending == 0) {
                Finish();
                break;
            }
            progress += TakeInput(in);
            // Only once all of in is buffered does the buffer end where the input ends.
            const std::int32_t before = Remaining;
            DecodeTokens(inputEnds && in.Pos == in.Size);
            progress += static_cast<std::size_t>(before - Remaining);
            if (progress == 0) break;
        }
    } catch (...) {
        Phase = TPhase::Failed;
        throw;
    }
    return Phase == TPhase::Finished;
}

// The checks and messages of the memory form, in its order: a signature cut
// short, a wrong signature, a size field cut short, a negative size.
void TStreamDecoder::TakeHeader(TStreamBytes<const std::uint8_t>& in, bool inputEnds) {
    while (HeaderHave < HeaderSize && in.Pos < in.Size) Header[HeaderHave++] = in.Data[in.Pos++];
    if (HeaderHave >= SignatureSize && static_cast<std::uint32_t>(ReadLittleEndian32(Header)) != LzhSignature)
        throw ELzrw1Exception(TErrorKind::Format, NotCompressedMessage(MemoryInputName));
    if (HeaderHave < HeaderSize) {
        if (inputEnds && in.Pos == in.Size) throw ELzrw1Exception(TErrorKind::Format, ReadCountMessage(MemoryInputName));
        return;
    }
    const std::int32_t originalSize = ReadLittleEndian32(Header + SignatureSize);
    if (originalSize < 0) throw ELzrw1Exception(TErrorKind::Format, NotCompressedMessage(MemoryInputName));
    Size = originalSize;
    Remaining = originalSize;
    Phase = TPhase::Body;
}

std::size_t TStreamDecoder::TakeInput(TStreamBytes<const std::uint8_t>& in) {
    TStreamInput& buffered = Feed.Input;
    const std::size_t offered = in.Size - in.Pos;
    if (offered == 0) return 0;
    if (static_cast<std::size_t>(Buffer + BufferSize - buffered.End) < offered && buffered.Next != Buffer) {
        // Move the unread bytes to the front, making room behind them.
        const auto unread = static_cast<std::size_t>(buffered.End - buffered.Next);
        Dropped += static_cast<std::uint64_t>(buffered.Next - Buffer);
        std::memmove(Buffer, buffered.Next, unread);
        buffered.Next = Buffer;
        buffered.End = Buffer + unread;
    }
    const std::size_t room = static_cast<std::size_t>(Buffer + BufferSize - buffered.End);
    const std::size_t n = std::min(room, offered);
    std::memcpy(buffered.End, in.Data + in.Pos, n);
    buffered.End += n;
    in.Pos += n;
    return n;
}

std::size_t TStreamDecoder::HandOut(TStreamBytes<std::uint8_t>& out) {
    const std::size_t n = std::min(static_cast<std::size_t>(Pending), out.Size - out.Pos);
    if (n == 0) return 0;  // out.Data may be NULL when out.Size is 0
    const auto start = static_cast<std::size_t>((RingPos - Pending) & RingMask);
    const std::size_t first = std::min(n, static_cast<std::size_t>(RingSize) - start);
    std::memcpy(out.Data + out.Pos, Ring + start, first);
    std::memcpy(out.Data + out.Pos + first, Ring, n - first);
    out.Pos += n;
    Pending -= static_cast<int>(n);
    return n;
}

// Decodes whole tokens while bytes remain, the window has room for the longest
// copy beside the bytes not yet handed out (those are never overwritten), and
// the buffer holds every byte a token may take, or the input has ended.
void TStreamDecoder::DecodeTokens(bool inputEnds) {
    TBits bits = Bits;
    int pos = RingPos;
    std::int32_t remaining = Remaining;
    int pending = Pending;
    while (remaining > 0 && pending <= RingSize - MaxCopyLength &&
           (inputEnds || Feed.Input.FreeBytes() >= TokenInputBound)) {
        const int symbol = ReadSymbol(Model, bits, Feed);
        if (symbol < LiteralCount) {
            Ring[pos] = static_cast<std::uint8_t>(symbol);
            pos = (pos + 1) & RingMask;
            --remaining;
            ++pending;
            continue;
        }
        const int offset = DecodeOffset(bits, Feed);
        const int length = symbol - CopyLengthBias;
        if (length > remaining) throw ElzhException(TErrorKind::Format, OverrunMessage);
        // Byte by byte: a copy may repeat the bytes it is producing.
        const int source = pos - offset - 1;
        for (int k = 0; k < length; ++k) Ring[(pos + k) & RingMask] = Ring[(source + k) & RingMask];
        pos = (pos + length) & RingMask;
        remaining -= length;
        pending += length;
    }
    Bits = bits;
    RingPos = pos;
    Remaining = remaining;
    Pending = pending;
}

// The stream ends in the last byte any of whose bits were used: the bytes the
// bit input took, less the whole bytes of real bits it still holds.
void TStreamDecoder::Finish() {
    const std::uint64_t taken = Dropped + static_cast<std::uint64_t>(Feed.Input.Next - Buffer);
    const int held = Bits.Spare + Feed.Limit - Feed.Fake;
    const std::uint64_t usedBits = 8 * taken - static_cast<std::uint64_t>(std::max(0, held));
    Used = HeaderSize + (usedBits + 7) / 8;
    Phase = TPhase::Finished;
}

}  // namespace lzh
