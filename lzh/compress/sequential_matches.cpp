#include "lzh/compress/sequential_matches.h"

namespace lzh {

TSequentialMatches::TSequentialMatches(const TSlidingText& text) : Text(text) {}

void TSequentialMatches::Reset(std::uint32_t textEnd) {
    TextEnd = textEnd;
    Finder.Reset(textEnd);
    StartContentEntered = false;
}

// A search reads up to MaxCopyLength bytes from its position on; the greedy
// parse then enters the positions its copy covers, each with the prefix of
// MinCopyLength bytes there.
std::uint32_t TSequentialMatches::ReadyEnd() const {
    const std::uint32_t held = Text.End();
    return held == TextEnd ? TextEnd : held - (MaxCopyLength + MinCopyLength);
}

// The prefixes of the last two spaces take in the first input bytes, so the
// spaces are entered once the text holds them, before the first input position.
void TSequentialMatches::EnterStartContent() {
    for (std::uint32_t pos = 0; pos < RingStart; ++pos) Finder.Skip(Text.View(), pos);
    StartContentEntered = true;
}

int TSequentialMatches::Find(std::uint32_t pos, TMatch* matches) {
    if (!StartContentEntered) EnterStartContent();
    return Finder.FindMatches(Text.View(), pos, MaxLengthAt(pos, TextEnd), matches);
}

void TSequentialMatches::ParseSegment(std::uint32_t begin, std::uint32_t end, TTokens& tokens) {
    CollectMatches(
        begin, end, [this](std::uint32_t pos, TMatch* found) { return Find(pos, found); }, Matches, Ends);
    Parser.Parse(Text.View(), begin, end, Matches.data(), Ends.data(), tokens);
}

void TSequentialMatches::Skip(std::uint32_t pos) {
    if (!StartContentEntered) EnterStartContent();
    Finder.Skip(Text.View(), pos);
}

}  // namespace lzh
