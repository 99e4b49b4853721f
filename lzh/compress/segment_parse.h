// The cost-based parse of one segment of the input: the tokens with the fewest
// bits under a cost model estimated from the segment's own bytes and matches.
// Nothing in it depends on the coder's state or on another segment, so worker
// threads parse segments at once and the image depends on the input alone.
#pragma once

#include <array>
#include <cstdint>

#include "lzh/common/caller_memory.h"
#include "lzh/common/format.h"
#include "lzh/compress/match_finder.h"
#include "lzh/compress/match_source.h"

namespace lzh {

// Positions per segment, counted from the first input position; part of what
// decides the output (docs/format.md, "The encoder").
constexpr std::uint32_t SegmentSize = 65536;

// The segment of pos: it starts at SegmentStart(pos) and ends at the next
// segment's start or at the text's end.
inline std::uint32_t SegmentStart(std::uint32_t pos) {
    return pos - (pos - static_cast<std::uint32_t>(RingStart)) % SegmentSize;
}
inline std::uint32_t SegmentEnd(std::uint32_t pos, std::uint32_t textEnd) {
    const std::uint32_t start = SegmentStart(pos);
    return textEnd - start < SegmentSize ? textEnd : start + SegmentSize;
}

// A token as the parse chose it: a literal (Length 1, Value the byte) or a copy
// of Length bytes from Value (1..RingSize) bytes back.
struct TToken {
    std::uint16_t Length;
    std::uint16_t Value;
};
using TTokens = TCallerVector<TToken>;

// The matches of positions begin..end-1 as TSegmentParser::Parse takes them:
// find(pos, found) gives those of pos, as TMatchFinder::FindMatches does.
template <class TFind>
void CollectMatches(std::uint32_t begin, std::uint32_t end, TFind&& find, TCallerVector<TPackedMatch>& matches,
                    TCallerVector<std::uint32_t>& ends) {
    matches.clear();
    ends.assign(1, 0);
    TMatch found[MaxMatchesPerPosition];
    for (std::uint32_t pos = begin; pos < end; ++pos) {
        const int count = find(pos, found);
        for (int k = 0; k < count; ++k) matches.push_back(PackMatch(found[k]));
        ends.push_back(static_cast<std::uint32_t>(matches.size()));
    }
}

class TSegmentParser {
   public:
    // The tokens of positions begin..end-1 of text, none reaching past end. The
    // matches of position begin + i are matches[ends[i]] up to matches[ends[i + 1]],
    // as TMatchFinder::FindMatches gives them.
    void Parse(const TTextView& text, std::uint32_t begin, std::uint32_t end, const TPackedMatch* matches,
               const std::uint32_t* ends, TTokens& tokens);

   private:
    // The cheapest way found to a position, as one number so that keeping the
    // better of two ways is a single comparison: the cost from the segment's
    // start above, the last token's length below. Of two ways with the same
    // cost the one with the shorter last token wins, which is the one from the
    // later position. A copy's distance is not kept: it is that of the nearest
    // match of its start at least as long, the one its way came by.
    using TWay = std::uint32_t;

    void CountGreedy(const TTextView& text, std::uint32_t begin, std::uint32_t end, const TPackedMatch* matches,
                     const std::uint32_t* ends);
    void CostsFromCounts();
    void FindCheapest(const TTextView& text, std::uint32_t begin, std::uint32_t end, const TPackedMatch* matches,
                      const std::uint32_t* ends);
    void WriteCheapest(const TTextView& text, std::uint32_t begin, std::uint32_t end, const TPackedMatch* matches,
                       const std::uint32_t* ends, TTokens& tokens);
    void RelaxCopies(TWay* to, int from, int last, TWay base) const;

    std::array<std::uint32_t, SymbolCount> Counts{};
    std::array<std::uint32_t, SymbolCount> Costs{};  // in eighths of a bit
    TWay LengthPart[MaxCopyLength + 1] = {};         // what a copy's length adds to a way, for each length
    // The cheapest way found from the segment's start to each position (made at the first parse).
    TCallerVector<TWay> Best;
};

}  // namespace lzh
