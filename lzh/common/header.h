// Reading and writing the 8-byte header's little-endian fields.
#pragma once

#include <cstdint>

namespace lzh {

// Bytes are widened to unsigned before shifting, since a top byte of 0x80 or more shifted by 24 as
// int would reach the sign bit; 00 00 00 80 reads as negative.
inline std::int32_t ReadLittleEndian32(const std::uint8_t* bytes) {
    const std::uint32_t value = std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
                                (std::uint32_t{bytes[3]} << 24);
    return static_cast<std::int32_t>(value);
}

inline void WriteLittleEndian32(std::uint8_t* bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace lzh
