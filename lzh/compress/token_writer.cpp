#include "lzh/compress/token_writer.h"

#include "lzh/common/offset_code.h"

namespace lzh {

TTokenWriter::TTokenWriter(std::vector<std::uint8_t>& out)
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
void TTokenWriter::Symbol(int symbol) {
    const std::int16_t* const parent = Model.NodeParent;
    std::uint32_t code = 0;
    int depth = 0;
    for (int p = parent[symbol + NodeCount]; p != RootPos; p = parent[p]) code |= static_cast<std::uint32_t>(p & 1) << depth++;
    Bits.Put(code, depth);
    UpdateModel(Model, static_cast<std::int16_t>(symbol));
}

// A parent always stands at a higher position than its children, so one sweep down
// from the root gives every depth.
void TTokenWriter::CodeLengths(TCodeLengths& lengths) const {
    std::array<std::uint8_t, NodeCount> depth;
    depth[RootPos] = 0;
    for (int p = RootPos - 1; p >= 0; --p)
        depth[static_cast<std::size_t>(p)] =
            static_cast<std::uint8_t>(depth[static_cast<std::size_t>(Model.NodeParent[p])] + 1);
    for (int s = 0; s < SymbolCount; ++s)
        lengths[static_cast<std::size_t>(s)] = depth[static_cast<std::size_t>(Model.NodeParent[NodeCount + s])];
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
