// The fixed prefix code of a copy offset's upper 6 bits, as two tables indexed
// by the first eight bits of the code. Shorter codes go to smaller values:
// u = 0 has 3 bits, 1..3 have 4, 4..11 have 5, 12..23 have 6, 24..47 have 7
// and 48..63 have 8.
#pragma once

#include <array>
#include <cstdint>

#include "lzh/common/format.h"

namespace lzh {

// Code length in bits of the upper offset bits u.
constexpr int OffsetCodeLength(int u) { return u < 1 ? 3 : u < 4 ? 4 : u < 12 ? 5 : u < 24 ? 6 : u < 48 ? 7 : 8; }

struct TOffsetTables {
    std::array<std::uint8_t, 256> UpperBits;                // OffsetUpperBits: u for each first eight bits
    std::array<std::uint8_t, 256> CodeLen;                  // OffsetCodeLen: the length of the code they begin with
    std::array<std::uint8_t, OffsetUpperCount> FirstEntry;  // index whose top bits are u's code
};

// Each u in turn fills the next 2^(8 - L) entries.
constexpr TOffsetTables MakeOffsetTables() {
    TOffsetTables t{};
    int entry = 0;
    for (int u = 0; u < OffsetUpperCount; ++u) {
        const int len = OffsetCodeLength(u);
        t.FirstEntry[static_cast<std::size_t>(u)] = static_cast<std::uint8_t>(entry);
        for (int n = 0; n < (1 << (8 - len)); ++n, ++entry) {
            t.UpperBits[static_cast<std::size_t>(entry)] = static_cast<std::uint8_t>(u);
            t.CodeLen[static_cast<std::size_t>(entry)] = static_cast<std::uint8_t>(len);
        }
    }
    return t;
}

inline constexpr TOffsetTables OffsetTables = MakeOffsetTables();

static_assert(OffsetTables.UpperBits[255] == 63 && OffsetTables.CodeLen[255] == 8, "the table is filled exactly");
static_assert(OffsetTables.UpperBits[143] == 11 && OffsetTables.UpperBits[144] == 12, "group edges");

}  // namespace lzh
