#include "lzh/compress/parsers.h"

#include <algorithm>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "lzh/common/format.h"
#include "lzh/common/offset_code.h"

namespace lzh {

namespace {

// The bits of a copy's offset code for a copy from distance bytes back.
int OffsetBits(int distance) { return OffsetCodeLength((distance - 1) >> OffsetLowBits) + OffsetLowBits; }

void WriteToken(TTokenWriter& tokens, const TSlidingText& text, std::uint32_t pos, int length, int distance) {
    if (length == 1) {
        tokens.Literal(text.ByteAt(pos));
    } else {
        tokens.Copy(length, distance - 1);
    }
}

// Positions written per step; a step's matches are then at most this far ahead.
constexpr std::uint32_t GreedyStepSize = 4096;

// Always the longest copy at hand, else a literal.
class TGreedyParser final : public TParser {
   public:
    std::uint32_t Position() const override { return Pos; }

    bool Step(TMatchSource& source, const TSlidingText& text, TTokenWriter& tokens, bool wait) override {
        const std::uint32_t reach = wait ? source.ObtainableEnd() : source.ReadyEnd();
        if (Pos >= reach) return false;
        const std::uint32_t stop = std::min(reach, Pos + GreedyStepSize);
        TMatch matches[MaxMatchesPerPosition];
        while (Pos < stop) {
            const int count = source.Find(Pos, matches);
            const TMatch token = count > 0 ? matches[count - 1] : TMatch{1, 0};
            WriteToken(tokens, text, Pos, token.Length, token.Distance);
            for (int k = 1; k < token.Length; ++k) source.Skip(Pos + static_cast<std::uint32_t>(k));
            Pos += static_cast<std::uint32_t>(token.Length);
        }
        return true;
    }

   private:
    std::uint32_t Pos = RingStart;
};

// Positions parsed with one snapshot of the model's code lengths. The model
// changes with every symbol, but over a few thousand bytes its code lengths
// stay close to those it had at the start.
constexpr std::uint32_t ParseBlockSize = 4096;
// Positions searched beyond a block so that the tokens written for it are those
// of a path that goes on: a few copies' worth.
constexpr std::uint32_t Lookahead = 4 * MaxCopyLength;

// Finds, block by block, the sequence of tokens with the fewest bits under the
// code lengths the model has at the block's start: a shortest path over the
// positions, where each position leads on by a literal or by any copy length
// the match finder offers, each length from its nearest source (offset codes
// never get shorter with distance). The path is searched a little beyond the
// block, and only its tokens up to the first one that reaches the block's end
// are written, so a block's end cuts no copy short; the positions beyond are
// parsed again, from the matches already found, with the next block.
class TCostParser final : public TParser {
   public:
    explicit TCostParser(std::uint32_t textEnd)
        : TextEnd(textEnd), Best(WindowSize + 1), Path(WindowSize), Ends{0} {}

    std::uint32_t Position() const override { return Pos; }

    bool Step(TMatchSource& source, const TSlidingText& text, TTokenWriter& tokens, bool wait) override {
        if (Pos == TextEnd) return false;
        const std::uint32_t window = Pos + std::min(WindowSize, TextEnd - Pos);
        if (window > (wait ? source.ObtainableEnd() : source.ReadyEnd())) return false;
        SearchUpTo(source, window);
        tokens.CodeLengths(Lengths);
        FindCheapest(text, Pos, window);
        const std::uint32_t target = window == TextEnd ? TextEnd : Pos + ParseBlockSize;
        Pos = WriteCheapest(text, tokens, Pos, window, target);
        DropMatchesBefore(Pos);
        return true;
    }

   private:
    static constexpr std::uint32_t WindowSize = ParseBlockSize + Lookahead;

    // The cheapest way found to a position, as one number so that keeping the
    // better of two ways is a single comparison: the bits from the block's start
    // above, the last token's length below. Of two ways with the same bits the
    // one with the shorter last token wins, which is the one from the later
    // position: a path's shorter tokens then come last, in the part that is
    // parsed again, and a run of one byte is written in copies of the longest
    // length, as it should be. A copy's distance is not kept: it is that of the
    // nearest match of its start at least as long, the one its way came by.
    using TWay = std::uint32_t;
    static constexpr int CostShift = 6;
    // Above every way, and below 2^31 like them.
    static constexpr TWay Unreached = std::numeric_limits<std::int32_t>::max();
    static_assert(MaxCopyLength < (1 << CostShift), "a way's fields do not overlap");

    static TWay Way(std::uint32_t cost, int length) { return cost << CostShift | static_cast<TWay>(length); }
    static std::uint32_t CostOf(TWay way) { return way >> CostShift; }
    static int LengthOf(TWay way) { return static_cast<int>(way & ((1u << CostShift) - 1)); }

    void SearchUpTo(TMatchSource& source, std::uint32_t window) {
        if (Searched < window) source.FindRange(Searched, window, Matches, Ends);
        Searched = window;
    }

    void DropMatchesBefore(std::uint32_t pos) {
        const std::uint32_t dropped = pos - CacheBase;
        const std::uint32_t firstKept = Ends[dropped];
        Matches.erase(Matches.begin(), Matches.begin() + firstKept);
        Ends.erase(Ends.begin(), Ends.begin() + dropped);
        for (std::uint32_t& f : Ends) f -= firstKept;
        CacheBase = pos;
    }

    // Keeps the cheaper way to each of the positions to[length] for length = from..last:
    // the copy of that length whose bits without the length's code are base.
    void RelaxCopies(TWay* to, int from, int last, TWay base) const {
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

    void FindCheapest(const TSlidingText& text, std::uint32_t begin, std::uint32_t window) {
        const std::uint32_t size = window - begin;
        for (int length = MinCopyLength; length <= MaxCopyLength; ++length)
            LengthPart[length] = Way(Lengths[static_cast<std::size_t>(length + CopyLengthBias)], length);
        std::fill(Best.begin(), Best.begin() + size + 1, Unreached);
        Best[0] = 0;
        TWay* const best = Best.data();
        const std::uint32_t* const ends = Ends.data() + (begin - CacheBase);
        for (std::uint32_t i = 0; i < size; ++i) {
            const std::uint32_t here = CostOf(best[i]);
            best[i + 1] = std::min(best[i + 1], Way(here + Lengths[text.ByteAt(begin + i)], 1));
            const int reach = static_cast<int>(std::min<std::uint32_t>(MaxCopyLength, size - i));
            int length = MinCopyLength;
            for (std::uint32_t m = ends[i]; m < ends[i + 1] && length <= reach; ++m) {
                const TPackedMatch match = Matches[m];
                const int longest = std::min(PackedLength(match), reach);
                const auto offsetBits = static_cast<std::uint32_t>(OffsetBits(PackedDistance(match)));
                RelaxCopies(best + i, length, longest, Way(here + offsetBits, 0));
                length = longest + 1;
            }
        }
    }

    // The distance a copy of length bytes at pos came by: its nearest match at least that long.
    int DistanceOf(std::uint32_t pos, int length) const {
        std::uint32_t m = Ends[pos - CacheBase];
        while (PackedLength(Matches[m]) < length) ++m;
        return PackedDistance(Matches[m]);
    }

    // The path is known from its end backwards; its tokens go out from its start
    // until one reaches target. Returns where the written tokens end.
    std::uint32_t WriteCheapest(const TSlidingText& text, TTokenWriter& tokens, std::uint32_t begin,
                                std::uint32_t window, std::uint32_t target) {
        std::size_t count = 0;
        for (std::uint32_t i = window - begin; i > 0; i -= static_cast<std::uint32_t>(LengthOf(Best[i])))
            Path[count++] = LengthOf(Best[i]);
        std::uint32_t pos = begin;
        while (pos < target) {
            const int length = Path[--count];
            WriteToken(tokens, text, pos, length, length == 1 ? 0 : DistanceOf(pos, length));
            pos += static_cast<std::uint32_t>(length);
        }
        return pos;
    }

    std::uint32_t TextEnd;
    std::uint32_t Pos = RingStart;
    TTokenWriter::TCodeLengths Lengths{};
    TWay LengthPart[MaxCopyLength + 1] = {};  // what a copy's length adds to a way, for each length
    TCallerVector<TWay> Best;  // the cheapest way found from the block's start to each position
    TCallerVector<int> Path;   // the lengths of the cheapest path's tokens, last token first
    // The matches of positions CacheBase..Searched-1 in order: those of position p are
    // Matches[Ends[p - CacheBase]] up to Matches[Ends[p - CacheBase + 1]].
    TCallerVector<TPackedMatch> Matches;
    TCallerVector<std::uint32_t> Ends;
    std::uint32_t CacheBase = RingStart;
    std::uint32_t Searched = RingStart;
};

}  // namespace

std::unique_ptr<TParser> MakeParser(TParseMode mode, std::uint32_t textEnd) {
    if (mode == TParseMode::Greedy) return std::make_unique<TGreedyParser>();
    return std::make_unique<TCostParser>(textEnd);
}

}  // namespace lzh
