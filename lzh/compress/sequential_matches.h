// Matches found in the parse's own thread, as the parse asks for them.
#pragma once

#include "lzh/compress/match_source.h"
#include "lzh/compress/segment_parse.h"

namespace lzh {

class TSequentialMatches final : public TMatchSource {
   public:
    // Matches in text, for a stream that Reset begins.
    explicit TSequentialMatches(const TSlidingText& text);

    // Starts a new text that ends at textEnd, forgetting every position entered.
    void Reset(std::uint32_t textEnd);

    void Feed(const TSlidingText&) override {}
    std::uint32_t ReadyEnd() const override;
    std::uint32_t ObtainableEnd() const override { return ReadyEnd(); }
    std::uint32_t TextNeededFrom(std::uint32_t parsePos) const override { return HistoryStart(parsePos); }
    int Find(std::uint32_t pos, TMatch* matches) override;
    void Skip(std::uint32_t pos) override;
    void ParseSegment(std::uint32_t begin, std::uint32_t end, TTokens& tokens) override;

   private:
    void EnterStartContent();

    const TSlidingText& Text;
    std::uint32_t TextEnd = 0;
    TMatchFinder Finder;
    bool StartContentEntered = false;
    // The matches of the segment being parsed, as TSegmentParser takes them.
    TCallerVector<TPackedMatch> Matches;
    TCallerVector<std::uint32_t> Ends;
    TSegmentParser Parser;
};

}  // namespace lzh
