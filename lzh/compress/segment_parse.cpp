#include "lzh/compress/segment_parse.h"

#include <algorithm>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "lzh/common/offset_code.h"

namespace lzh {

namespace {

// Costs are in eighths of a bit: finer than whole bits, since the adaptive
// code's lengths between them matter over thousands of symbols.
constexpr std::uint32_t CostScale = 8;
constexpr int CostShift = 6;
static_assert(MaxCopyLength < (1 << CostShift), "a way's fields do not overlap");
// Above every way, and below 2^31 like them: a segment's cost stays below
// 2^25 (65,536 tokens of at most 18 bits for the symbol and 14 for the offset,
// in eighths of a bit).
constexpr std::uint32_t Unreached = std::numeric_limits<std::int32_t>::max();

std::uint32_t Way(std::uint32_t cost, int length) { return cost << CostShift | static_cast<std::uint32_t>(length); }
std::uint32_t CostOf(std::uint32_t way) { return way >> CostShift; }
int LengthOf(std::uint32_t way) { return static_cast<int>(way & ((1u << CostShift) - 1)); }

// log2(x) in eighths of a bit, for x >= 1, in integers so that every build
// gives the same costs: the bit length, then the next four bits by a table of
// 8 * log2(1 + k/16).
std::uint32_t Log2Eighths(std::uint64_t x) {
    static constexpr std::uint8_t Fraction[16] = {0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6, 6, 6, 7, 7, 8};
    int bits = 0;
    while ((x >> bits) > 1) ++bits;
    const auto top = static_cast<std::uint32_t>(bits >= 4 ? x >> (bits - 4) : x << (4 - bits)) & 15u;
    return static_cast<std::uint32_t>(bits) * CostScale + Fraction[top];
}

// The bits of a copy's offset code for a copy from distance bytes back.
std::uint32_t OffsetCost(int distance) {
    return static_cast<std::uint32_t>(OffsetCodeLength((distance - 1) >> OffsetLowBits) + OffsetLowBits) * CostScale;
}

int SymbolOfLength(int length) { return length + CopyLengthBias; }

}  // namespace

void TSegmentParser::Parse(const TTextView& text, std::uint32_t begin, std::uint32_t end, const TPackedMatch* matches,
                           const std::uint32_t* ends, TTokens& tokens) {
    // One parse, with costs counted from a greedy pass over the segment's
    // matches: a second parse costed from the first one's tokens gains 0.04 %
    // of the image for 12 % more work (docs/format.md, "The encoder").
    CountGreedy(text, begin, end, matches, ends);
    CostsFromCounts();
    FindCheapest(text, begin, end, matches, ends);
    WriteCheapest(text, begin, end, matches, ends, tokens);
}

void TSegmentParser::CountGreedy(const TTextView& text, std::uint32_t begin, std::uint32_t end,
                                 const TPackedMatch* matches, const std::uint32_t* ends) {
    Counts.fill(0);
    for (std::uint32_t pos = begin; pos < end;) {
        const std::uint32_t i = pos - begin;
        const int longest =
            ends[i + 1] > ends[i] ? std::min(PackedLength(matches[ends[i + 1] - 1]), static_cast<int>(end - pos)) : 0;
        if (longest >= MinCopyLength) {
            ++Counts[static_cast<std::size_t>(SymbolOfLength(longest))];
            pos += static_cast<std::uint32_t>(longest);
        } else {
            ++Counts[*text.At(pos)];
            ++pos;
        }
    }
}

// A symbol counted c times of n costs log2(n / c) bits; each count is taken as
// c + 1/2 (and n as the sum of those), so that a symbol the counts never saw
// costs more than any they saw but can still be chosen.
void TSegmentParser::CostsFromCounts() {
    std::uint64_t total = 0;
    for (const std::uint32_t c : Counts) total += 2 * std::uint64_t{c} + 1;
    const std::uint32_t whole = Log2Eighths(total);
    for (std::size_t s = 0; s < SymbolCount; ++s) Costs[s] = whole - Log2Eighths(2 * std::uint64_t{Counts[s]} + 1);
    for (int length = MinCopyLength; length <= MaxCopyLength; ++length)
        LengthPart[length] = Way(Costs[static_cast<std::size_t>(SymbolOfLength(length))], length);
}

// Keeps the cheaper way to each of the positions to[length] for length = from..last:
// the copy of that length whose cost without the length's symbol is base.
void TSegmentParser::RelaxCopies(TWay* to, int from, int last, TWay base) const {
    int length = from;
#if defined(__SSE2__)
    // Ways stay below 2^31, so the signed comparison orders them; the four
    // positions of a group are distinct, so they are kept in one go.
    const __m128i add = _mm_set1_epi32(static_cast<int>(base));
    for (; length + 3 <= last; length += 4) {
        __m128i* const at = reinterpret_cast<__m128i*>(to + length);
        const __m128i old = _mm_loadu_si128(at);
        const __m128i way = _mm_add_epi32(add, _mm_loadu_si128(reinterpret_cast<const __m128i*>(LengthPart + length)));
        const __m128i better = _mm_cmpgt_epi32(old, way);
        _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(better, way), _mm_andnot_si128(better, old)));
    }
#endif
    for (; length <= last; ++length) to[length] = std::min(to[length], base + LengthPart[length]);
}

// A shortest path over the positions, where each position leads on by a
// literal or by any copy length the match finder offers, each length from its
// nearest source (offset codes never get shorter with distance).
void TSegmentParser::FindCheapest(const TTextView& text, std::uint32_t begin, std::uint32_t end,
                                  const TPackedMatch* matches, const std::uint32_t* ends) {
    const std::uint32_t size = end - begin;
    if (Best.size() < size + 1) Best.resize(size + 1);
    std::fill(Best.begin(), Best.begin() + size + 1, Unreached);
    Best[0] = 0;
    TWay* const best = Best.data();
    const std::uint8_t* const bytes = text.At(begin);
    for (std::uint32_t i = 0; i < size; ++i) {
        const std::uint32_t here = CostOf(best[i]);
        best[i + 1] = std::min(best[i + 1], Way(here + Costs[bytes[i]], 1));
        const int reach = static_cast<int>(std::min<std::uint32_t>(MaxCopyLength, size - i));
        int length = MinCopyLength;
        for (std::uint32_t m = ends[i]; m < ends[i + 1] && length <= reach; ++m) {
            const int longest = std::min(PackedLength(matches[m]), reach);
            RelaxCopies(best + i, length, longest, Way(here + OffsetCost(PackedDistance(matches[m])), 0));
            length = longest + 1;
        }
    }
}

// The path is known from its end backwards: its tokens are gathered last first.
void TSegmentParser::WriteCheapest(const TTextView& text, std::uint32_t begin, std::uint32_t end,
                                   const TPackedMatch* matches, const std::uint32_t* ends,
                                   TTokens& tokens) {
    tokens.clear();
    for (std::uint32_t i = end - begin; i > 0;) {
        const int length = LengthOf(Best[i]);
        i -= static_cast<std::uint32_t>(length);
        if (length == 1) {
            tokens.push_back(TToken{1, *text.At(begin + i)});
        } else {
            std::uint32_t m = ends[i];
            while (PackedLength(matches[m]) < length) ++m;
            tokens.push_back(
                TToken{static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(PackedDistance(matches[m]))});
        }
    }
    std::reverse(tokens.begin(), tokens.end());
}

}  // namespace lzh
