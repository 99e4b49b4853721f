// Finds earlier occurrences of the bytes ahead of a position, as far back as a
// copy can reach, with hash chains over three-byte prefixes.
//
// Positions are indices into the text the decoder's window sees: RingStart
// spaces (the window's start content), then the input. A copy's source is
// therefore never before position 0, so no copy ever reads the window
// positions RingStart..RingSize-1 before the stream has written them.
//
// The matches at a position depend only on the RingSize positions before it,
// the bytes ahead of it and the text's end: a chain is followed only while
// its positions are within reach, and every position within reach is in the
// chains exactly once. So a finder that enters the RingSize positions before
// some position (Skip) and goes on from there finds exactly what a finder that
// saw the whole text finds; the parallel search relies on this.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "lzh/common/caller_memory.h"
#include "lzh/common/format.h"

namespace lzh {

// A copy candidate: Length bytes that occurred Distance (1..RingSize) bytes back.
struct TMatch {
    int Length;
    int Distance;
};

// At most one match per copy length, each longer than the one before.
constexpr int MaxMatchesPerPosition = MaxCopyLength - MinCopyLength + 1;

// Candidates looked at per position: bounds the work on data where many earlier
// positions share a prefix. Part of what decides the output.
constexpr int MaxChainSteps = 128;

// Where the text's bytes are: the byte at position p is Base[p - First]. The
// caller keeps at hand what a call reads: RingSize bytes before the position and
// MaxCopyLength from it on (or up to the text's end).
struct TTextView {
    const std::uint8_t* Base;
    std::uint32_t First;

    const std::uint8_t* At(std::uint32_t pos) const { return Base + (pos - First); }
};

class TMatchFinder : public TCallerMemory {
   public:
    TMatchFinder();

    // Forgets every position, for a text ending at textEnd (RingStart + input size).
    void Reset(std::uint32_t textEnd);

    // Collects into matches, nearest first, every match at pos of at most maxLength
    // bytes that is longer than all nearer ones, and returns their count (0 to
    // MaxMatchesPerPosition). So the last one is the longest and, for any length,
    // the first match at least that long is the nearest. Then enters pos into the
    // chains. Positions are visited in increasing order, each once, by FindMatches
    // or Skip.
    int FindMatches(const TTextView& text, std::uint32_t pos, int maxLength, TMatch* matches);
    // Enters pos into the chains without searching.
    void Skip(const TTextView& text, std::uint32_t pos);

   private:
    static constexpr int HashBits = 16;
    static constexpr std::uint32_t NoPosition = 0xFFFFFFFFu;

    static std::uint32_t Hash(const std::uint8_t* p);
    void Insert(std::uint32_t pos, std::uint32_t hash);

    std::uint32_t TextEnd = 0;
    std::vector<std::uint32_t, TCallerAllocator<std::uint32_t>> Head;  // the latest position of each hash, or NoPosition
    // The previous position of the same hash, for the last RingSize positions: an
    // entry is overwritten only once its position is out of reach.
    std::array<std::uint32_t, RingSize> Prev;
};

}  // namespace lzh
