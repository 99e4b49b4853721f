// Matches found in the parse's own thread, as the parse asks for them.
#pragma once

#include "lzh/compress/match_source.h"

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
    void FindRange(std::uint32_t from, std::uint32_t to, TCallerVector<TPackedMatch>& matches,
                   TCallerVector<std::uint32_t>& ends) override;

   private:
    void EnterStartContent();

    const TSlidingText& Text;
    std::uint32_t TextEnd = 0;
    TMatchFinder Finder;
    bool StartContentEntered = false;
};

}  // namespace lzh
