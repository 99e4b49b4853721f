// What the streaming targets share: the sizes of the input pieces and output
// rooms of their single calls, drawn from the fuzz input's settings, and a
// hash of the input that picks the few runs a target makes costly.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace fuzzsupport {

// The bytes before the data: the largest piece and room, the sizes' seed, the target's flags.
constexpr std::size_t SettingsSize = 3;
// The largest piece or room, by a 4-bit index.
constexpr std::size_t SizeSteps[16] = {0, 1, 2, 3, 5, 8, 13, 64, 255, 256, 1000, 4096, 32767, 32768, 65536, 1 << 20};

// Calls after this many use pieces and rooms of at least LateSize, so that many
// kilobytes in one-byte pieces or rooms do not make one run take seconds.
constexpr int EarlyCalls = 4096;
constexpr std::size_t LateSize = 65536;

// xorshift32: the sizes of the single calls, each from 0 to the largest.
class TSizes {
   public:
    TSizes(std::uint8_t seed, std::size_t largestPiece, std::size_t largestRoom)
        : State(0x9E3779B9u ^ seed), LargestPiece(largestPiece), LargestRoom(largestRoom) {}

    std::size_t Piece(int call) { return Pick(call, LargestPiece); }
    std::size_t Room(int call) { return Pick(call, LargestRoom); }

   private:
    std::size_t Pick(int call, std::size_t largest) {
        State ^= State << 13;
        State ^= State >> 17;
        State ^= State << 5;
        const std::size_t size = largest == 0 ? 0 : State % (largest + 1);
        return call < EarlyCalls ? size : std::max(size, LateSize);
    }

    std::uint32_t State;
    const std::size_t LargestPiece;
    const std::size_t LargestRoom;
};

// FNV-1a.
inline std::uint32_t HashOf(const std::uint8_t* input, std::size_t size) {
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ input[i]) * 16777619u;
    return hash;
}

}  // namespace fuzzsupport
