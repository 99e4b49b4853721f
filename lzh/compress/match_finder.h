// Finds earlier occurrences of the bytes ahead of a position, as far back as a
// copy can reach, with hash chains over three-byte prefixes.
//
// Positions are indices into the text the decoder's window sees: RingStart
// spaces (the window's start content), then the input. A copy's source is
// therefore never before position 0, so no copy ever reads the window
// positions RingStart..RingSize-1 before the stream has written them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "lzh/common/format.h"

namespace lzh {

// A copy candidate: Length bytes that occurred Distance (1..RingSize) bytes back.
struct TMatch {
    int Length;
    int Distance;
};

// At most one match per copy length, each longer than the one before.
constexpr int MaxMatchesPerPosition = MaxCopyLength - MinCopyLength + 1;

class TMatchFinder {
   public:
    // The text is the window's start content followed by the size bytes at data,
    // which must stay valid while the finder is used. maxChainSteps bounds the
    // candidates looked at per position.
    TMatchFinder(const std::uint8_t* data, std::uint32_t size, int maxChainSteps);

    // Position of the first input byte, and the end of the text.
    static constexpr std::uint32_t Begin() { return RingStart; }
    std::uint32_t End() const { return TextEnd; }

    std::uint8_t ByteAt(std::uint32_t pos) const { return *At(pos); }

    // Collects into matches, nearest first, every match at pos of at most maxLength
    // bytes that is longer than all nearer ones, and returns their count (0 to
    // MaxMatchesPerPosition). So the last one is the longest and, for any length,
    // the first match at least that long is the nearest. Then enters pos into the
    // chains. Positions are visited in order, each once, by FindMatches or Skip.
    int FindMatches(std::uint32_t pos, int maxLength, TMatch* matches);
    // Enters pos into the chains without searching.
    void Skip(std::uint32_t pos);

   private:
    static constexpr int HashBits = 16;
    static constexpr std::uint32_t NoPosition = 0xFFFFFFFFu;

    // The text from pos on, contiguous for at least MaxCopyLength bytes or up to its end.
    const std::uint8_t* At(std::uint32_t pos) const {
        return pos < HeadSplit ? HeadText.data() + pos : Data + (pos - RingStart);
    }
    std::uint32_t Hash(std::uint32_t pos) const;
    void Insert(std::uint32_t pos, std::uint32_t hash);

    const std::uint8_t* Data;
    std::uint32_t TextEnd;
    int MaxChainSteps;
    // The start of the text, spaces and first input bytes, as one copy: positions below
    // HeadSplit are read from here so that a comparison never crosses from the spaces
    // into the input. Every candidate of a later position lies in the input itself.
    std::vector<std::uint8_t> HeadText;
    std::uint32_t HeadSplit;
    std::vector<std::uint32_t> Head;  // the latest position of each hash, or NoPosition
    // The previous position of the same hash, for the last RingSize positions: an
    // entry is overwritten only once its position is out of reach.
    std::array<std::uint32_t, RingSize> Prev;
};

}  // namespace lzh
