#include "lzh/compress/encoder.h"

#include <algorithm>
#include <limits>
#include <string>

#include "lzh/common/errors.h"
#include "lzh/common/format.h"
#include "lzh/common/header.h"
#include "lzh/compress/match_finder.h"
#include "lzh/common/offset_code.h"
#include "lzh/compress/token_writer.h"

namespace lzh {

namespace {

// Candidates looked at per position: bounds the work on data where many
// earlier positions share a prefix.
constexpr int MaxChainSteps = 128;

// Positions parsed with one snapshot of the model's code lengths. The model
// changes with every symbol, but over a few thousand bytes its code lengths
// stay close to those it had at the start.
constexpr std::uint32_t ParseBlockSize = 4096;
// Positions searched beyond a block so that the tokens written for it are those
// of a path that goes on: a few copies' worth.
constexpr std::uint32_t Lookahead = 4 * MaxCopyLength;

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
// positions, where each position leads on by a literal or by any copy length
// the match finder offers, each length from its nearest source (offset codes
// never get shorter with distance). The path is searched a little beyond the
// block, and only its tokens up to the first one that reaches the block's end
// are written, so a block's end cuts no copy short; the positions beyond are
// parsed again, from the matches already found, with the next block.
class TCostParser {
   public:
    TCostParser() : Cost(WindowSize + 1), Step(WindowSize + 1), Path(WindowSize) {}

    void Parse(TMatchFinder& finder, TTokenWriter& tokens) {
        const std::uint32_t end = finder.End();
        Searched = CacheBase = TMatchFinder::Begin();
        for (std::uint32_t pos = CacheBase; pos < end;) {
            const std::uint32_t window = pos + std::min(WindowSize, end - pos);
            SearchUpTo(finder, window);
            tokens.CodeLengths(Lengths);
            FindCheapest(finder, pos, window);
            const std::uint32_t target = window == end ? end : pos + ParseBlockSize;
            pos = WriteCheapest(finder, tokens, pos, window, target);
            DropMatchesBefore(pos);
        }
    }

   private:
    static constexpr std::uint32_t Unreached = std::numeric_limits<std::uint32_t>::max();
    static constexpr std::uint32_t WindowSize = ParseBlockSize + Lookahead;

    void SearchUpTo(TMatchFinder& finder, std::uint32_t window) {
        TMatch found[MaxMatchesPerPosition];
        const std::uint32_t end = finder.End();
        if (First.empty()) First.push_back(0);
        for (; Searched < window; ++Searched) {
            const int count = finder.FindMatches(Searched, MaxLengthBefore(Searched, end), found);
            Matches.insert(Matches.end(), found, found + count);
            First.push_back(static_cast<std::uint32_t>(Matches.size()));
        }
    }

    void DropMatchesBefore(std::uint32_t pos) {
        const std::uint32_t dropped = pos - CacheBase;
        const std::uint32_t firstKept = First[dropped];
        Matches.erase(Matches.begin(), Matches.begin() + firstKept);
        First.erase(First.begin(), First.begin() + dropped);
        for (std::uint32_t& f : First) f -= firstKept;
        CacheBase = pos;
    }

    void FindCheapest(const TMatchFinder& finder, std::uint32_t begin, std::uint32_t window) {
        const std::uint32_t size = window - begin;
        std::fill(Cost.begin(), Cost.begin() + size + 1, Unreached);
        Cost[0] = 0;
        for (std::uint32_t i = 0; i < size; ++i) {
            const std::uint32_t here = Cost[i];
            Relax(i + 1, here + Lengths[finder.ByteAt(begin + i)], TMatch{1, 0});
            const std::uint32_t c = begin + i - CacheBase;
            const int reach = static_cast<int>(std::min<std::uint32_t>(MaxCopyLength, size - i));
            int length = MinCopyLength;
            for (std::uint32_t m = First[c]; m < First[c + 1] && length <= reach; ++m) {
                const std::uint32_t offsetCost = here + static_cast<std::uint32_t>(OffsetBits(Matches[m].Distance));
                for (const int longest = std::min(Matches[m].Length, reach); length <= longest; ++length)
                    Relax(i + static_cast<std::uint32_t>(length),
                          offsetCost + Lengths[static_cast<std::size_t>(length + CopyLengthBias)],
                          TMatch{length, Matches[m].Distance});
            }
        }
    }

    // Of equally cheap ways to a position the one from the later position wins, so a
    // path's shorter tokens come last, in the part that is parsed again: a run of
    // one byte is then written in copies of the longest length, as it should be.
    void Relax(std::uint32_t to, std::uint32_t cost, const TMatch& step) {
        if (cost <= Cost[to]) {
            Cost[to] = cost;
            Step[to] = step;
        }
    }

    // The path is known from its end backwards; its tokens go out from its start
    // until one reaches target. Returns where the written tokens end.
    std::uint32_t WriteCheapest(const TMatchFinder& finder, TTokenWriter& tokens, std::uint32_t begin,
                                std::uint32_t window, std::uint32_t target) {
        std::size_t count = 0;
        for (std::uint32_t i = window - begin; i > 0; i -= static_cast<std::uint32_t>(Step[i].Length))
            Path[count++] = Step[i];
        std::uint32_t pos = begin;
        while (pos < target) {
            const TMatch& token = Path[--count];
            WriteToken(tokens, finder, pos, token);
            pos += static_cast<std::uint32_t>(token.Length);
        }
        return pos;
    }

    TTokenWriter::TCodeLengths Lengths{};
    std::vector<std::uint32_t> Cost;  // fewest bits from the block's start to each position
    std::vector<TMatch> Step;         // the token that reaches each position that cheaply; length 1 is a literal
    std::vector<TMatch> Path;         // the cheapest path, last token first
    // The matches of positions CacheBase..Searched-1 in order: those of position p are
    // Matches[First[p - CacheBase]] up to Matches[First[p - CacheBase + 1]].
    std::vector<TMatch> Matches;
    std::vector<std::uint32_t> First;
    std::uint32_t CacheBase = 0;
    std::uint32_t Searched = 0;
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
