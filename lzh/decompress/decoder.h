// The token decoder: turns an LZH bitstream into its bytes through two
// byte-at-a-time procedures, with a 4,096-byte history window and the
// adaptive Huffman model.
#pragma once

#include <cstdint>

namespace lzh {

struct TBlockState;
struct TWorkTables;

// Reads (Count bytes asked for, Actual delivered) or writes (Count given,
// Actual taken). Count 0 asks the block writer for its final flush.
using BlockIoProc = void (*)(std::uint8_t* Buffer, std::uint16_t Count, std::uint16_t& Actual);

// Produces targetSize bytes (nothing when it is 0 or negative) from the bitstream that
// readProc delivers, handing each byte to writeProc, in the caller's work tables.
// Raises ElzhException when the bitstream ends before targetSize bytes are decoded
// and when a copy would run past targetSize; errors of the procedures pass through
// unchanged. Allocates nothing.
void DecodeThroughProcs(const TWorkTables& tables, std::int32_t targetSize, BlockIoProc readProc,
                        BlockIoProc writeProc);

// DecodeThroughProcs with the block reader and writer of `block` inlined: the same
// bytes, errors, reads and block writes as ReadInputBlock and WriteOutputBlock on it.
void DecodeThroughBlocks(const TWorkTables& tables, TBlockState& block, std::int32_t targetSize);

}  // namespace lzh
