// The adaptive Huffman model over the 314 symbols: a tree kept in three tables
// indexed by position. The decoder and the encoder run the same model in step,
// so every order and tie-break here is part of the file format.
#pragma once

#include <cstdint>

#include "lzh/format.h"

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
void UpdateModel(const TModelTables& model, std::int16_t symbol);
// Halves every leaf count and builds the tree anew; called by UpdateModel only.
void RebuildModel(const TModelTables& model);

}  // namespace lzh
