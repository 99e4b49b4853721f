// Reading one token's parts from the bit input: a symbol of the adaptive model
// (counted as it is read) and a copy's offset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lzh/common/format.h"
#include "lzh/common/inlining.h"
#include "lzh/common/model.h"
#include "lzh/common/offset_code.h"
#include "lzh/decompress/bit_input.h"

namespace lzh::decoding {

// --- symbols -----------------------------------------------------------------

// Walks from the root to a leaf and counts the symbol as UpdateModel does, in
// the same pass (see TakeBackAndMove for why the two agree).
template <class TInput>
LZH_ALWAYS_INLINE int DecodeSymbolCountingOnTheWay(const TModelTables& model, TBits& bits, TBitFeed<TInput>& feed) {
    std::uint16_t* const freq = model.NodeFreq;
    const std::int16_t* const child = model.NodeChild;
    // The positions walked through, root first. The root never moves: the sentinel above it exceeds every count.
    std::int16_t path[SymbolCount];
    std::int16_t* last = path;
    const std::int16_t* lowestMove = path;  // the root: none
    *last = RootPos;
    ++freq[RootPos];
    std::ptrdiff_t c = child[RootPos];
    while (c < NodeCount) {
        const std::ptrdiff_t p = c + ReadBit(bits, feed);
        *++last = static_cast<std::int16_t>(p);
        const int count = freq[p];
        lowestMove = count == freq[p + 1] ? last : lowestMove;
        freq[p] = static_cast<std::uint16_t>(count + 1);
        c = child[p];
    }
    if (lowestMove != path) TakeBackAndMove(model, path, lowestMove);
    return static_cast<int>(c - NodeCount);
}

// The walk alone, for the update that rebuilds first (the rebuild moves every node).
template <class TInput>
LZH_ALWAYS_INLINE int DecodeSymbol(const TModelTables& model, TBits& bits, TBitFeed<TInput>& feed) {
    std::ptrdiff_t c = model.NodeChild[RootPos];
    while (c < NodeCount) c = model.NodeChild[c + ReadBit(bits, feed)];
    return static_cast<int>(c - NodeCount);
}

template <class TInput>
int DecodeOffset(TBits& bits, TBitFeed<TInput>& feed) {
    const int first = ReadEightBits(bits, feed);
    const int upper = OffsetTables.UpperBits[static_cast<std::size_t>(first)];
    const int more = OffsetTables.CodeLen[static_cast<std::size_t>(first)] - 2;
    const int code = (first << more) | ReadBits(bits, feed, more);
    return (upper << OffsetLowBits) | (code & ((1 << OffsetLowBits) - 1));
}

// One symbol, counted: the walk that counts on the way, or the plain walk and
// the rebuild when the root count has reached its limit.
template <class TInput>
LZH_ALWAYS_INLINE int ReadSymbol(const TModelTables& model, TBits& bits, TBitFeed<TInput>& feed) {
    if (model.NodeFreq[RootPos] != RebuildLimit) return DecodeSymbolCountingOnTheWay(model, bits, feed);
    const int symbol = DecodeSymbol(model, bits, feed);
    RebuildAndUpdate(model, static_cast<std::int16_t>(symbol));
    return symbol;
}

}  // namespace lzh::decoding
