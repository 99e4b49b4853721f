// Where the parsers get the matches of each position (and the cost-based parse
// the tokens of each segment) from: the match finder run in step with the
// parse, or the work done ahead by worker threads. Both give the same matches
// and tokens.
#pragma once

#include <cstdint>

#include "lzh/common/caller_memory.h"
#include "lzh/compress/match_finder.h"
#include "lzh/compress/sliding_text.h"

namespace lzh {

// A match as one number, as the parse keeps them: Distance << 8 | Length.
using TPackedMatch = std::uint32_t;
inline TPackedMatch PackMatch(const TMatch& match) {
    return static_cast<std::uint32_t>(match.Distance) << 8 | static_cast<std::uint32_t>(match.Length);
}
inline int PackedLength(TPackedMatch match) { return static_cast<int>(match & 0xFF); }
inline int PackedDistance(TPackedMatch match) { return static_cast<int>(match >> 8); }

struct TToken;  // segment_parse.h

class TMatchSource : public TCallerMemory {
   public:
    virtual ~TMatchSource() = default;

    // Called whenever the text has grown or the parse has moved on.
    virtual void Feed(const TSlidingText& text) = 0;
    // The matches of every position below ReadyEnd() can be had at once, those
    // below ObtainableEnd() after waiting for work already under way.
    virtual std::uint32_t ReadyEnd() const = 0;
    virtual std::uint32_t ObtainableEnd() const = 0;
    // The first position of the text the source will still read while the
    // parse is at parsePos: the encoder may let the text before it go.
    virtual std::uint32_t TextNeededFrom(std::uint32_t parsePos) const = 0;
    // The matches at pos as TMatchFinder::FindMatches gives them, with copies of
    // up to MaxCopyLength bytes that end within the text. Every position is
    // visited in increasing order, once, by Find or Skip.
    virtual int Find(std::uint32_t pos, TMatch* matches) = 0;
    virtual void Skip(std::uint32_t pos) = 0;
    // The cost-based parse's tokens of the segment from begin up to end
    // (segment_parse.h), in the place of Find for each of its positions.
    virtual void ParseSegment(std::uint32_t begin, std::uint32_t end, TCallerVector<TToken>& tokens) = 0;
};

// The first position of the history a search at pos reads.
inline std::uint32_t HistoryStart(std::uint32_t pos) {
    return pos > static_cast<std::uint32_t>(RingSize) ? pos - static_cast<std::uint32_t>(RingSize) : 0;
}

// The longest copy the format allows at pos in a text ending at textEnd.
inline int MaxLengthAt(std::uint32_t pos, std::uint32_t textEnd) {
    return textEnd - pos < static_cast<std::uint32_t>(MaxCopyLength) ? static_cast<int>(textEnd - pos) : MaxCopyLength;
}

}  // namespace lzh
