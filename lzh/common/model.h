// The adaptive Huffman model over the 314 symbols: a tree kept in three tables
// indexed by position. The decoder and the encoder run the same model in step,
// so every order and tie-break here is part of the file format.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lzh/common/format.h"
#include "lzh/common/inlining.h"

namespace lzh {

// The model's whole state. The tables are owned by whoever runs the model
// (the decoder obtains them as its work tables); the model only fills them.
struct TModelTables {
    std::uint16_t* NodeFreq;   // FreqEntries counts; the last entry is the sentinel 0xFFFF
    std::int16_t* NodeChild;   // ChildEntries: first-child position, or symbol + NodeCount for a leaf
    std::int16_t* NodeParent;  // ParentEntries: parent of each position, then the leaf of each symbol
};

// Puts the tables into the start state: every symbol counted once.
void InitModel(const TModelTables& model);
// Counts one symbol (0..313), rebuilding first when the root count has reached RebuildLimit.
inline void UpdateModel(const TModelTables& model, std::int16_t symbol);
// Halves every leaf count and builds the tree anew; called by UpdateModel only.
void RebuildModel(const TModelTables& model);

// The update runs once per symbol in both the decoder and the encoder, so it is
// defined here for them to inline; it only ever touches the path from the leaf
// to the root and, once per level at most, one run of equal counts.
//
// NodeFreq and the 16-bit link tables may alias as far as the compiler knows,
// so every value is loaded before the stores that follow it.

// The node at p has just reached count k, above the count at p + 1. Counts are
// sorted, so p + 1 holds k - 1: the node is exchanged with the farthest node of
// that run, whose position is returned. The sentinel above the root ends the search.
LZH_ALWAYS_INLINE std::ptrdiff_t ExchangeAboveRun(const TModelTables& model, std::ptrdiff_t p, int k) {
    std::uint16_t* const freq = model.NodeFreq;
    std::int16_t* const child = model.NodeChild;
    std::int16_t* const parent = model.NodeParent;
    std::ptrdiff_t l = p + 1;
    // Most runs are short; the next seven entries are counted without a
    // branch (in sorted counts those below k come first), longer runs searched on.
    if (l + 7 <= NodeCount) {
        const int shortRun = (freq[l + 1] < k) + (freq[l + 2] < k) + (freq[l + 3] < k) + (freq[l + 4] < k) +
                             (freq[l + 5] < k) + (freq[l + 6] < k) + (freq[l + 7] < k);
        l += shortRun;
    }
    while (freq[l + 1] < k) ++l;
    const int a = child[p];
    const int b = child[l];
    freq[p] = freq[l];
    freq[l] = static_cast<std::uint16_t>(k);
    // An inner node's children both point back at it; a leaf has one entry,
    // written twice here rather than behind a branch that cannot be predicted.
    parent[a] = static_cast<std::int16_t>(l);
    parent[a + (a < NodeCount)] = static_cast<std::int16_t>(l);
    child[l] = static_cast<std::int16_t>(a);
    parent[b] = static_cast<std::int16_t>(p);
    parent[b + (b < NodeCount)] = static_cast<std::int16_t>(p);
    child[p] = static_cast<std::int16_t>(b);
    return l;
}

// Counts the node at p and every node above it up to the root, whose parent
// entry 0 ends the walk; a node that moves takes the parent of its new position.
LZH_ALWAYS_INLINE void CountUpFrom(const TModelTables& model, std::ptrdiff_t p) {
    std::uint16_t* const freq = model.NodeFreq;
    do {
        const int k = freq[p] + 1;
        if (freq[p + 1] >= k) {
            freq[p] = static_cast<std::uint16_t>(k);
        } else {
            p = ExchangeAboveRun(model, p, k);
        }
        p = model.NodeParent[p];
    } while (p != 0);
}

inline void UpdateModel(const TModelTables& model, std::int16_t symbol) {
    if (model.NodeFreq[RootPos] == RebuildLimit) RebuildModel(model);
    CountUpFrom(model, model.NodeParent[symbol + NodeCount]);
}

// Counting on the way down. UpdateModel counts the path from the leaf up until
// the first node whose count equals its successor's (that node moves). Each
// such check reads the node's count and its successor's, and the counts below
// on the path leave both alone: a node's successor is never below it (counts
// below are smaller), and when it is the node's parent, one more on the parent
// cannot make the two equal. So a walk from the root may check each node and
// count it as it passes; it needs the rest of the update only when some node
// equalled its successor. Then, for the path from the root (path[0]) down to
// the leaf, `mover` being the lowest such node: the counts above `mover` are
// taken back and the update goes on from its exchange. Out of line, so that
// the decoding loop that calls it keeps its own state in registers.
void TakeBackAndMove(const TModelTables& model, const std::int16_t* path, const std::int16_t* mover);
// UpdateModel when the root count has reached RebuildLimit; out of line for the same reason.
void RebuildAndUpdate(const TModelTables& model, std::int16_t symbol);

}  // namespace lzh
