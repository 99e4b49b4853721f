// The cost-based parse of one segment: its tokens rebuild the segment's bytes
// from the text before them, cover exactly its positions, reach no further,
// and are found again from the same input whatever came before it.
#include "lzh/compress/segment_parse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "lzh/common/format.h"
#include "lzh/compress/match_finder.h"
#include "support/real_binary.h"

namespace {

using testsupport::TBytes;

// The window's start content, then the input: the text the parse sees.
TBytes TextOf(const TBytes& input) {
    // Every position is first set to the fill byte, then the input is laid over the part from
    // RingStart on. A position in the text is thus the input's offset plus RingStart.
    TBytes text(lzh::RingStart + input.size(), lzh::RingFill);
    std::copy(input.begin(), input.end(), text.begin() + lzh::RingStart);
    return text;
}

// The tokens of the segment of the text that starts at begin.
lzh::TTokens ParseSegmentOf(lzh::TSegmentParser& parser, const TBytes& text, std::uint32_t begin) {
    // Prepares what the parser needs from nothing on each call: a new match finder, the matches of
    // every position in the segment, and the index that says which match belongs to which
    // position. Only the parser itself can carry something over from an earlier call.
    const auto textEnd = static_cast<std::uint32_t>(text.size());
    const std::uint32_t end = lzh::SegmentEnd(begin, textEnd);
    const lzh::TTextView view{text.data(), 0};
    lzh::TMatchFinder finder;
    finder.Reset(textEnd);
    // The history before the segment is passed through the finder without asking for matches, so
    // that the segment's first positions can already refer back to it.
    for (std::uint32_t p = lzh::HistoryStart(begin); p < begin; ++p) finder.Skip(view, p);
    std::vector<lzh::TPackedMatch> matches;
    // The matches of position begin + i are those from ends[i] up to, but not including, ends[i +
    // 1]. The leading 0 makes this hold for the first position too: counts of 2, 0 and 1 give 0,
    // 2, 2, 3.
    std::vector<std::uint32_t> ends{0};
    lzh::TMatch found[lzh::MaxMatchesPerPosition];
    for (std::uint32_t p = begin; p < end; ++p) {
        // The length is limited by the end of the text, not of the segment, so a match may run
        // past the segment's end. Keeping the tokens inside is left to the parser, which is given
        // end.
        const int count = finder.FindMatches(view, p, lzh::MaxLengthAt(p, textEnd), found);
        for (int k = 0; k < count; ++k) matches.push_back(lzh::PackMatch(found[k]));
        ends.push_back(static_cast<std::uint32_t>(matches.size()));
    }
    lzh::TTokens tokens;
    parser.Parse(view, begin, end, matches.data(), ends.data(), tokens);
    return tokens;
}

// Takes the top eight of the engine's 32 bits. The standard fixes the sequence of mt19937, so a
// seed gives the same bytes on every platform.
TBytes RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 engine(seed);
    TBytes bytes(size);
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(engine() >> 24);
    return bytes;
}

TEST(SegmentParseTest, TokensRebuildEachSegmentAndEndAtItsEnd) {
    const TBytes& binary = testsupport::RealBinary();
    // The longer inputs exceed 65536 bytes, so that tokens of a later segment must refer to text
    // rebuilt from an earlier one.
    const struct {
        const char* What;
        TBytes Input;
    } cases[] = {
        {"real executable, three segments and a part", TBytes(binary.begin(), binary.begin() + 3 * 65536 + 4321)},
        {"one byte", {0x41}},
        {"two bytes", {0x41, 0x41}},
        {"a run of spaces, as the window starts", TBytes(70000, lzh::RingFill)},
        {"a run of zeros", TBytes(140000, 0)},
        {"random bytes", RandomBytes(70000, 5)},
    };
    // One parser serves all cases, so anything left over from a previous segment or input would
    // show in the rebuilt bytes.
    lzh::TSegmentParser parser;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const TBytes text = TextOf(c.Input);
        // Starts with the window's content, which makes rebuilt.size() the position in the text
        // that the next token stands for.
        TBytes rebuilt(text.begin(), text.begin() + lzh::RingStart);
        for (auto begin = static_cast<std::uint32_t>(lzh::RingStart); begin < text.size();
             begin = lzh::SegmentEnd(begin, static_cast<std::uint32_t>(text.size()))) {
            const std::uint32_t end = lzh::SegmentEnd(begin, static_cast<std::uint32_t>(text.size()));
            ASSERT_LE(end - begin, lzh::SegmentSize);
            for (const lzh::TToken& token : ParseSegmentOf(parser, text, begin)) {
                // Length 1 marks a literal, whose Value is the byte itself. In a longer token
                // Value is a distance back.
                if (token.Length == 1) {
                    rebuilt.push_back(static_cast<std::uint8_t>(token.Value));
                    continue;
                }
                ASSERT_GE(token.Length, lzh::MinCopyLength);
                ASSERT_LE(token.Length, lzh::MaxCopyLength);
                ASSERT_GE(token.Value, 1);
                ASSERT_LE(token.Value, lzh::RingSize);
                // A distance within the window can still reach before the start of the text; this
                // must be checked before the copy reads there.
                ASSERT_LE(token.Value, rebuilt.size());
                // Copied byte by byte, as the source may overlap what is being written: distance 1
                // and length 5 repeat the last byte five times. The size grows with each byte, so
                // the same distance moves on through the source.
                for (int k = 0; k < token.Length; ++k) rebuilt.push_back(rebuilt[rebuilt.size() - token.Value]);
            }
            ASSERT_EQ(rebuilt.size(), end) << "the tokens of the segment at " << begin << " end elsewhere";
        }
        EXPECT_TRUE(rebuilt == text);
    }
}

TEST(SegmentParseTest, ASegmentsTokensDependOnItsInputAloneNotOnTheParsesBefore) {
    const TBytes text =
        TextOf(TBytes(testsupport::RealBinary().begin(), testsupport::RealBinary().begin() + 3 * 65536));
    const std::uint32_t second = lzh::RingStart + lzh::SegmentSize;
    lzh::TSegmentParser fresh;
    const lzh::TTokens alone = ParseSegmentOf(fresh, text, second);
    lzh::TSegmentParser used;
    // Leaves the parser with the state of the first and then the third segment before it gets the
    // second. Text on both sides of that segment has then passed through it.
    ParseSegmentOf(used, text, lzh::RingStart);
    ParseSegmentOf(used, text, second + lzh::SegmentSize);
    const lzh::TTokens after = ParseSegmentOf(used, text, second);
    // Must hold before the loop, which indexes both lists by the length of the first.
    ASSERT_EQ(alone.size(), after.size());
    for (std::size_t i = 0; i < alone.size(); ++i) {
        ASSERT_EQ(alone[i].Length, after[i].Length) << "token " << i;
        ASSERT_EQ(alone[i].Value, after[i].Value) << "token " << i;
    }
}

}  // namespace
