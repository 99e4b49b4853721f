#include "lzh/compress/parsers.h"

#include <algorithm>

#include "lzh/common/format.h"
#include "lzh/compress/segment_parse.h"

namespace lzh {

namespace {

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

// The cost-based parse, segment by segment (segment_parse.h): the tokens of a
// segment are written once its matches can be had.
class TSegmentCostParser final : public TParser {
   public:
    // Room for a segment of literals from the start, as the jobs' token buffers have.
    explicit TSegmentCostParser(std::uint32_t textEnd) : TextEnd(textEnd) { Segment.reserve(SegmentSize); }

    std::uint32_t Position() const override { return Pos; }

    bool Step(TMatchSource& source, const TSlidingText&, TTokenWriter& tokens, bool wait) override {
        if (Pos == TextEnd) return false;
        const std::uint32_t end = SegmentEnd(Pos, TextEnd);
        if (end > (wait ? source.ObtainableEnd() : source.ReadyEnd())) return false;
        source.ParseSegment(Pos, end, Segment);
        for (const TToken& token : Segment) {
            if (token.Length == 1) {
                tokens.Literal(static_cast<std::uint8_t>(token.Value));
            } else {
                tokens.Copy(token.Length, token.Value - 1);
            }
        }
        Pos = end;
        return true;
    }

   private:
    std::uint32_t TextEnd;
    std::uint32_t Pos = RingStart;
    TTokens Segment;
};

}  // namespace

std::unique_ptr<TParser> MakeParser(TParseMode mode, std::uint32_t textEnd) {
    if (mode == TParseMode::Greedy) return std::make_unique<TGreedyParser>();
    return std::make_unique<TSegmentCostParser>(textEnd);
}

}  // namespace lzh
