// The token decoder's work tables: the history window and the model's three
// tables. A decode fills every entry it reads before reading it, so the tables
// serve any number of streams in turn, one at a time.
#pragma once

#include <cstdint>

#include "lzh/common/caller_memory.h"

namespace lzh {

// Obtained in this order from the allocator in force and given back in the
// reverse order (members are destroyed last to first).
struct TWorkTables {
    TBlockArray<std::uint8_t> RingBuffer;
    TBlockArray<std::uint16_t> NodeFreq;
    TBlockArray<std::int16_t> NodeParent;
    TBlockArray<std::int16_t> NodeChild;
};

// Raises ElzhException, having given back what it obtained, when memory runs out.
TWorkTables AllocWorkTables();

}  // namespace lzh
