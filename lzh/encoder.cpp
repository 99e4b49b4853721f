#include "lzh/encoder.h"

#include <algorithm>
#include <limits>
#include <string>

#include "lzh/errors.h"
#include "lzh/format.h"
#include "lzh/header.h"
#include "lzh/match_finder.h"
#include "lzh/offset_code.h"
#include "lzh/token_writer.h"

namespace lzh {

namespace {

// Candidates looked at per position: bounds the work on data where many
// earlier positions share a prefix.
constexpr int MaxChainSteps = 128;

// Positions parsed with one snapshot of the model's code lengths. The model
// changes with every symbol; a block is short enough for its lengths to stay
// close and long enough that cutting copies at block ends costs little.
constexpr std::uint32_t ParseBlockSize = 4096;

// The bits of a copy's offset code for a copy from distance bytes back.
int OffsetBits(int distance) { return OffsetCodeLength((distance - 1) >> OffsetLowBits) + OffsetLowBits; }

int MaxLengthBefore(std::uint32_t pos, std::uint32_t limit) {
    return static_cast<int>(std::min<std::uint32_t>(MaxCopyLength, limit - pos));
}

void WriteToken(TTokenWriter& tokens, const TMatchFinder& finder, std::uint32_t pos, const TMatch& token) {
    if (token.Length == 1) {
        tokens.Literal(finder.ByteAt(pos));
    } else {
        tokens.Copy(token.Length, token.Distance - 1);
    }
}

void ParseGreedy(TMatchFinder& finder, TTokenWriter& tokens) {
    TMatch matches[MaxMatchesPerPosition];
    const std::uint32_t end = finder.End();
    for (std::uint32_t pos = TMatchFinder::Begin(); pos < end;) {
        const int count = finder.FindMatches(pos, MaxLengthBefore(pos, end), matches);
        const TMatch token = count > 0 ? matches[count - 1] : TMatch{1, 0};
        WriteToken(tokens, finder, pos, token);
        for (int k = 1; k < token.Length; ++k) finder.Skip(pos + static_cast<std::uint32_t>(k));
        pos += static_cast<std::uint32_t>(token.Length);
    }
}

// Finds, block by block, the sequence of tokens with the fewest bits under the
// code lengths the model has at the block's start: a shortest path over the
// block's positions, where each position leads on by a literal or by any copy
// length the match finder offers, each length from its nearest source (offset
// codes never get shorter with distance).
class TCostParser {
   public:
    TCostParser() : Cost(ParseBlockSize + 1), Step(ParseBlockSize + 1), Tokens(ParseBlockSize) {}

    void Parse(TMatchFinder& finder, TTokenWriter& tokens) {
        const std::uint32_t end = finder.End();
        for (std::uint32_t pos = TMatchFinder::Begin(); pos < end;) {
            const std::uint32_t blockEnd = pos + std::min(ParseBlockSize, end - pos);
            tokens.CodeLengths(Lengths);
            FindCheapest(finder, pos, blockEnd);
            WriteCheapest(finder, tokens, pos, blockEnd);
            pos = blockEnd;
        }
    }

   private:
    static constexpr std::uint32_t Unreached = std::numeric_limits<std::uint32_t>::max();

    void FindCheapest(TMatchFinder& finder, std::uint32_t begin, std::uint32_t end) {
        TMatch matches[MaxMatchesPerPosition];
        const std::uint32_t size = end - begin;
        std::fill(Cost.begin(), Cost.begin() + size + 1, Unreached);
        Cost[0] = 0;
        for (std::uint32_t i = 0; i < size; ++i) {
            const std::uint32_t pos = begin + i;
            const int count = finder.FindMatches(pos, MaxLengthBefore(pos, end), matches);
            const std::uint32_t here = Cost[i];
            Relax(i + 1, here + Lengths[finder.ByteAt(pos)], TMatch{1, 0});
            int length = MinCopyLength;
            for (int m = 0; m < count; ++m) {
                const std::uint32_t offsetCost = here + static_cast<std::uint32_t>(OffsetBits(matches[m].Distance));
                for (; length <= matches[m].Length; ++length)
                    Relax(i + static_cast<std::uint32_t>(length),
                          offsetCost + Lengths[static_cast<std::size_t>(length + CopyLengthBias)],
                          TMatch{length, matches[m].Distance});
            }
        }
    }

    void Relax(std::uint32_t to, std::uint32_t cost, const TMatch& step) {
        if (cost < Cost[to]) {
            Cost[to] = cost;
            Step[to] = step;
        }
    }

    // The path is known from its end backwards; the tokens go out from its start.
    void WriteCheapest(const TMatchFinder& finder, TTokenWriter& tokens, std::uint32_t begin, std::uint32_t end) {
        std::size_t count = 0;
        for (std::uint32_t i = end - begin; i > 0; i -= static_cast<std::uint32_t>(Step[i].Length))
            Tokens[count++] = Step[i];
        std::uint32_t pos = begin;
        while (count > 0) {
            const TMatch& token = Tokens[--count];
            WriteToken(tokens, finder, pos, token);
            pos += static_cast<std::uint32_t>(token.Length);
        }
    }

    TTokenWriter::TCodeLengths Lengths{};
    std::vector<std::uint32_t> Cost;  // fewest bits from the block's start to each position
    std::vector<TMatch> Step;         // the token that reaches each position that cheaply; length 1 is a literal
    std::vector<TMatch> Tokens;       // the cheapest path, last token first
};

}  // namespace

void RefuseOversizedInput(std::uint64_t size) {
    if (size > static_cast<std::uint64_t>(MaxOriginalSize))
        throw ElzhException("LZH : input of " + std::to_string(size) + " bytes is larger than the format's limit of " +
                            std::to_string(MaxOriginalSize) + " bytes");
}

std::vector<std::uint8_t> EncodeLzh(const std::uint8_t* data, std::size_t size, TParseMode mode) {
    RefuseOversizedInput(size);

    std::vector<std::uint8_t> out(HeaderSize);
    WriteLittleEndian32(out.data(), LzhSignature);
    WriteLittleEndian32(out.data() + SignatureSize, static_cast<std::uint32_t>(size));

    TMatchFinder finder(data, static_cast<std::uint32_t>(size), MaxChainSteps);
    TTokenWriter tokens(out);
    if (mode == TParseMode::Greedy) {
        ParseGreedy(finder, tokens);
    } else {
        TCostParser().Parse(finder, tokens);
    }
    tokens.Finish();
    return out;
}

}  // namespace lzh
