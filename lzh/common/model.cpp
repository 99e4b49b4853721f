#include "lzh/common/model.h"

#include <cstring>

namespace lzh {

namespace {

// Points the parent entries of the node whose NodeChild entry is `child` at `parent`:
// both children of an inner node, or the symbol slot of a leaf.
inline void SetParentOf(const TModelTables& model, int child, int parent) {
    model.NodeParent[child] = static_cast<std::int16_t>(parent);
    if (child < NodeCount) model.NodeParent[child + 1] = static_cast<std::int16_t>(parent);
}

}  // namespace

void InitModel(const TModelTables& model) {
    for (int s = 0; s < SymbolCount; ++s) {
        model.NodeFreq[s] = 1;
        model.NodeChild[s] = static_cast<std::int16_t>(s + NodeCount);
        model.NodeParent[s + NodeCount] = static_cast<std::int16_t>(s);
    }
    for (int p = SymbolCount, q = 0; p < NodeCount; ++p, q += 2) {
        model.NodeFreq[p] = static_cast<std::uint16_t>(model.NodeFreq[q] + model.NodeFreq[q + 1]);
        model.NodeChild[p] = static_cast<std::int16_t>(q);
        model.NodeParent[q] = model.NodeParent[q + 1] = static_cast<std::int16_t>(p);
    }
    model.NodeFreq[NodeCount] = FreqSentinel;
    model.NodeParent[RootPos] = 0;
}

void TakeBackAndMove(const TModelTables& model, const std::int16_t* path, const std::int16_t* mover) {
    for (const std::int16_t* p = path; p != mover; ++p) --model.NodeFreq[*p];
    // The mover's count is already the one it reaches.
    const std::ptrdiff_t moved = ExchangeAboveRun(model, *mover, model.NodeFreq[*mover]);
    CountUpFrom(model, model.NodeParent[moved]);
}

void RebuildAndUpdate(const TModelTables& model, std::int16_t symbol) {
    RebuildModel(model);
    CountUpFrom(model, model.NodeParent[symbol + NodeCount]);
}

void RebuildModel(const TModelTables& model) {
    std::uint16_t* freq = model.NodeFreq;
    std::int16_t* child = model.NodeChild;

    // Gather the leaves in their order, halving each count and rounding up.
    for (int p = 0, j = 0; p < NodeCount; ++p) {
        if (child[p] >= NodeCount) {
            freq[j] = static_cast<std::uint16_t>((freq[p] + 1) / 2);
            child[j] = child[p];
            ++j;
        }
    }
    // Build the inner nodes anew; a new node goes above every node of equal count.
    for (int p = SymbolCount, q = 0; p < NodeCount; ++p, q += 2) {
        const std::uint16_t f = static_cast<std::uint16_t>(freq[q] + freq[q + 1]);
        int i = p - 1;
        while (f < freq[i]) --i;
        ++i;
        const auto moved = static_cast<std::size_t>(p - i);
        std::memmove(freq + i + 1, freq + i, moved * sizeof *freq);
        std::memmove(child + i + 1, child + i, moved * sizeof *child);
        freq[i] = f;
        child[i] = static_cast<std::int16_t>(q);
    }
    // Link the parents anew; NodeParent[RootPos] keeps its 0.
    for (int p = 0; p < NodeCount; ++p) SetParentOf(model, child[p], p);
}

}  // namespace lzh
