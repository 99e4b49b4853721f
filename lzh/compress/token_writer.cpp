#include "lzh/compress/token_writer.h"

#include "lzh/common/offset_code.h"

namespace lzh {

TTokenWriter::TTokenWriter(TCallerVector<std::uint8_t>& out)
    : Bits(out),
      Freq(FreqEntries),
      Child(ChildEntries),
      Parent(ParentEntries),
      Model{Freq.data(), Child.data(), Parent.data()} {
    InitModel(Model);
}

// A symbol's code is the path from the root to its leaf: an odd position is a 1 bit.
// A leaf lies at most 21 levels below a root whose count is at most 0x8000
// (docs/format.md, "The encoder's worst case"), so the code fits 32 bits.
//
// The update counts the same path from the leaf up for as long as no node
// moves, so one walk takes the code and counts. Once a node must move, the
// rest of the code is read first: an exchange changes what lies below the two
// positions, never a position's parent, but the counting that follows may
// exchange nodes on the path further up.
void TTokenWriter::Symbol(int symbol) {
    const std::int16_t* const parent = Model.NodeParent;
    std::uint16_t* const freq = Model.NodeFreq;
    std::uint32_t code = 0;
    int depth = 0;
    if (freq[RootPos] == RebuildLimit) {
        // The code is that of the tree before the rebuild.
        for (int p = parent[symbol + NodeCount]; p != RootPos; p = parent[p])
            code |= static_cast<std::uint32_t>(p & 1) << depth++;
        RebuildAndUpdate(Model, static_cast<std::int16_t>(symbol));
    } else {
        std::ptrdiff_t p = parent[symbol + NodeCount];
        for (; p != RootPos; p = parent[p]) {
            code |= static_cast<std::uint32_t>(p & 1) << depth++;
            const int k = freq[p] + 1;
            if (freq[p + 1] < k) {
                for (std::ptrdiff_t q = parent[p]; q != RootPos; q = parent[q])
                    code |= static_cast<std::uint32_t>(q & 1) << depth++;
                CountUpFrom(Model, parent[ExchangeAboveRun(Model, p, k)]);
                break;
            }
            freq[p] = static_cast<std::uint16_t>(k);
        }
        if (p == RootPos) ++freq[RootPos];
    }
    Bits.Put(code, depth);
}

void TTokenWriter::Copy(int length, int offset) {
    Symbol(length + CopyLengthBias);
    const int upper = offset >> OffsetLowBits;
    const int codeLength = OffsetCodeLength(upper);
    Bits.Put(static_cast<std::uint32_t>(OffsetTables.FirstEntry[static_cast<std::size_t>(upper)] >> (8 - codeLength)),
             codeLength);
    Bits.Put(static_cast<std::uint32_t>(offset & ((1 << OffsetLowBits) - 1)), OffsetLowBits);
}

}  // namespace lzh
