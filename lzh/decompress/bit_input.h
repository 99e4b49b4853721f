// The decoder's bit input: bits taken most significant first from bytes that
// an input hands out, as wide a word at a time as the machine allows, with the
// format's rule for bytes the input does not deliver. Shared by the one-shot
// decoders and the streaming decoder; each instantiates it for its own input,
// which offers FreeBytes() (bytes that can be taken at once), Cursor() and
// Skip(n) over them, and TakeByte(byte) (false when no byte comes).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "lzh/common/errors.h"
#include "lzh/common/inlining.h"
#include "lzh/decompress/decoder_messages.h"

namespace lzh::decoding {

// --- bit input ---------------------------------------------------------------
//
// The format's bit input fetches whenever it holds 8 bits or fewer, one byte per
// fetch, until it holds more than 8, so the reader is never more than two bytes
// ahead of the consumed bits. A byte the reader does not deliver counts as eight
// zero bits that no input supplied; consuming one of them is an error.

using TBitWord = std::uintptr_t;  // as wide as the machine's registers
constexpr int WordBits = 8 * static_cast<int>(sizeof(TBitWord));

// The hot part, held by the decoding loop.
struct TBits {
    TBitWord Word = 0;  // fetched bits, the next one at the top, zeros below the valid ones
    int Spare = -8;     // bits that can be taken before a fetch or a check is due: valid bits minus Limit
};

// The cold part: where the bytes come from and what is known of missing ones.
template <class TInput>
struct TBitFeed {
    TInput Input;
    int Fake = 0;   // trailing bits of Word after the first byte that was not delivered
    int Limit = 8;  // the larger of 8 and Fake: above it a bit needs no fetch and no check
};

// The bytes in stream order, the first at the top.
inline TBitWord LoadBigEndian(const std::uint8_t* bytes) {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    TBitWord word = 0;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (sizeof word == 8) return static_cast<TBitWord>(__builtin_bswap64(word));
    return static_cast<TBitWord>(__builtin_bswap32(static_cast<std::uint32_t>(word)));
#else
    TBitWord word = 0;
    for (std::size_t i = 0; i < sizeof word; ++i) word = (word << 8) | bytes[i];
    return word;
#endif
}

// Fetches as the format does before taking `count` bits, then fails if fewer
// of the bits held than that came from delivered bytes. Bytes that can be taken
// early without a trace fill the word first; the byte-at-a-time fetch does the rest.
template <class TInput>
LZH_OUT_OF_LINE TBits Prepare(TBits bits, TBitFeed<TInput>& feed, int count) {
    int held = bits.Spare + feed.Limit;
    const auto put = [&](std::uint8_t byte) {
        bits.Word |= TBitWord{byte} << (WordBits - 8 - held);
        held += 8;
    };
    if (held <= 8) {
        const int free = feed.Input.FreeBytes();
        if (free >= static_cast<int>(sizeof(TBitWord)) && feed.Fake == 0) {
            // As many whole bytes as fit, in one load; the bits of the next byte
            // that come along are cleared again.
            const int taken = (WordBits - held) / 8;
            const int filled = held + 8 * taken;
            bits.Word =
                (bits.Word | (LoadBigEndian(feed.Input.Cursor()) >> held)) & (~TBitWord{0} << (WordBits - filled));
            held = filled;
            feed.Input.Skip(taken);
        } else if (free > 0) {
            const std::uint8_t* next = feed.Input.Cursor();
            int taken = 0;
            for (; taken < free && held <= WordBits - 8; ++taken) put(next[taken]);
            if (feed.Fake > 0) feed.Fake += 8 * taken;  // a byte after a missing one supplies nothing
            feed.Input.Skip(taken);
        }
        while (held <= 8) {
            std::uint8_t byte = 0;
            if (!feed.Input.TakeByte(byte)) {
                byte = 0;
                feed.Fake += 8;
            } else if (feed.Fake > 0) {
                feed.Fake += 8;
            }
            put(byte);
        }
        feed.Limit = std::max(8, feed.Fake);
    }
    if (held - feed.Fake < count) throw ElzhException(TErrorKind::Format, TruncatedMessage);
    bits.Spare = held - feed.Limit;
    return bits;
}

inline int Take(TBits& bits, int count) {
    const int taken = static_cast<int>(bits.Word >> (WordBits - count));
    bits.Word <<= count;
    bits.Spare -= count;
    return taken;
}

template <class TInput>
int ReadBit(TBits& bits, TBitFeed<TInput>& feed) {
    if (bits.Spare <= 0) bits = Prepare(bits, feed, 1);
    return Take(bits, 1);
}

template <class TInput>
int ReadEightBits(TBits& bits, TBitFeed<TInput>& feed) {
    if (bits.Spare <= 7) bits = Prepare(bits, feed, 8);
    return Take(bits, 8);
}

// The same as `count` (at most 8) calls of ReadBit. When the word holds enough
// that none of those calls would fetch or fail, they are taken at once.
template <class TInput>
int ReadBits(TBits& bits, TBitFeed<TInput>& feed, int count) {
    if (bits.Spare >= count) return Take(bits, count);
    int taken = 0;
    for (int n = 0; n < count; ++n) taken = 2 * taken + ReadBit(bits, feed);
    return taken;
}

}  // namespace lzh::decoding
