// The token decoder: turns an LZH bitstream into its bytes through two
// byte-at-a-time procedures, with a 4,096-byte history window and the
// adaptive Huffman model.
#pragma once

#include <cstdint>

namespace lzh {

// Reads (Count bytes asked for, Actual delivered) or writes (Count given,
// Actual taken). Count 0 asks the block writer for its final flush.
using BlockIoProc = void (*)(std::uint8_t* Buffer, std::uint16_t Count, std::uint16_t& Actual);

// Produces targetSize bytes (nothing when it is 0 or negative) from the bitstream that
// readProc delivers, handing each byte to writeProc. Raises ElzhException when the
// work tables cannot be obtained, when the bitstream ends before targetSize bytes are
// decoded, and when a copy would run past targetSize; errors of the procedures pass
// through unchanged. The work tables are given back on every path.
void DecodeLzhStream(std::int32_t targetSize, BlockIoProc readProc, BlockIoProc writeProc);

// DecodeLzhStream(targetSize, ReadInputBlock, WriteOutputBlock) with the block
// reader and writer inlined: the same bytes, errors, file reads and block writes.
void DecodeLzhStreamThroughBlocks(std::int32_t targetSize);

}  // namespace lzh
