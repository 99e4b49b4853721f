/*
 * Obtains the decoder's four work tables in sequence and turns a shortage at any of them into one
 * exception.
 */
#include "lzh/decompress/work_tables.h"

#include "lzh/decompress/decoder_messages.h"
#include "lzh/common/errors.h"
#include "lzh/common/format.h"

namespace lzh {

namespace {

template <typename T>
TBlockArray<T> Obtain(int count) {
    return AllocateArray<T>(static_cast<std::size_t>(count));
}

}  // namespace

TWorkTables AllocWorkTables() {
    TWorkTables tables;
    tables.RingBuffer = Obtain<std::uint8_t>(RingSize);
    // Each request depends on the previous one, so a failure anywhere leaves NodeChild null and
    // the single test below catches it.
    if (tables.RingBuffer) tables.NodeFreq = Obtain<std::uint16_t>(FreqEntries);
    if (tables.NodeFreq) tables.NodeParent = Obtain<std::int16_t>(ParentEntries);
    if (tables.NodeParent) tables.NodeChild = Obtain<std::int16_t>(ChildEntries);
    if (!tables.NodeChild) throw ElzhException(TErrorKind::Memory, NoTableMemoryMessage);
    return tables;
}

}  // namespace lzh
