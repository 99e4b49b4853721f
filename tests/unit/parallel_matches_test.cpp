// The matches that worker threads find ahead of the parse, against one finder
// that sees the whole text, when the parse keeps up with the workers and its
// last copy runs past the positions handed out so far: the text the encoder
// keeps must still hold the history of the next block.
#include "lzh/compress/parallel_matches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "lzh/common/format.h"
#include "lzh/compress/match_finder.h"
#include "lzh/compress/sliding_text.h"
#include "support/real_binary.h"

namespace {

using testsupport::TBytes;

TEST(ParallelMatchesTest, AParsePastTheHandedOutPositionsLeavesTheNextBlocksHistoryInTheText) {
    // Enough input that the text moves its bytes to the front a few times.
    const TBytes& binary = testsupport::RealBinary();
    const std::size_t size = std::min<std::size_t>(binary.size(), 1800 * 1024);
    const auto textEnd = static_cast<std::uint32_t>(lzh::RingStart + size);
    TBytes whole(lzh::RingStart, lzh::RingFill);
    whole.insert(whole.end(), binary.begin(), binary.begin() + static_cast<std::ptrdiff_t>(size));
    const lzh::TTextView wholeView{whole.data(), 0};
    lzh::TMatchFinder reference;
    reference.Reset(textEnd);
    for (std::uint32_t p = 0; p < lzh::RingStart; ++p) reference.Skip(wholeView, p);

    constexpr unsigned Threads = 2;
    lzh::TSlidingText text(lzh::TParallelMatches::TextCapacity(Threads));
    text.Reset();
    lzh::TParallelMatches source(Threads, textEnd, false);
    constexpr std::size_t Piece = 40000;
    std::size_t given = 0;
    std::uint32_t pos = lzh::RingStart;
    int passes = 0;
    lzh::TMatch found[lzh::MaxMatchesPerPosition];
    lzh::TMatch expected[lzh::MaxMatchesPerPosition];
    while (pos < textEnd) {
        const std::uint32_t keepFrom = source.TextNeededFrom(pos);
        ASSERT_LE(keepFrom, lzh::HistoryStart(pos));
        given += text.Append(binary.data() + given, std::min(Piece, size - given), keepFrom);
        source.Feed(text);
        const std::uint32_t handedOut = source.ObtainableEnd();
        if (pos >= handedOut) continue;
        // The parse takes every position handed out (waiting for the workers)...
        for (; pos < handedOut; ++pos) {
            const int count = source.Find(pos, found);
            const int expectedCount = reference.FindMatches(wholeView, pos, lzh::MaxLengthAt(pos, textEnd), expected);
            ASSERT_EQ(count, expectedCount) << "at " << pos;
            for (int k = 0; k < count; ++k) {
                ASSERT_EQ(found[k].Length, expected[k].Length) << "at " << pos;
                ASSERT_EQ(found[k].Distance, expected[k].Distance) << "at " << pos;
            }
        }
        // ...and its last copy ends beyond them, as far as the text allows.
        const std::uint32_t copyEnd = std::min(textEnd, pos + lzh::MaxCopyLength - 1);
        for (; pos < copyEnd; ++pos) {
            source.Skip(pos);
            reference.Skip(wholeView, pos);
        }
        ++passes;
    }
    EXPECT_EQ(given, size);
    EXPECT_GT(passes, 20) << "the parse passed the handed-out positions too seldom to test anything";
}

}  // namespace
