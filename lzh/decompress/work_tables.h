// The token decoder's work tables: the history window and the model's three
// tables. A decode fills every entry it reads before reading it, so the tables
// serve any number of streams in turn, one at a time.
#pragma once

#include <cstdint>
#include <memory>

namespace lzh {

// Obtained in this order and given back in the reverse order (members are
// destroyed last to first).
struct TWorkTables {
    std::unique_ptr<std::uint8_t[]> RingBuffer;
    std::unique_ptr<std::uint16_t[]> NodeFreq;
    std::unique_ptr<std::int16_t[]> NodeParent;
    std::unique_ptr<std::int16_t[]> NodeChild;
};

// Raises ElzhException, having given back what it obtained, when memory runs out.
TWorkTables AllocWorkTables();

}  // namespace lzh
