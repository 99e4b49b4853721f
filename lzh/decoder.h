// The token decoder: turns an LZH bitstream into its bytes through two
// byte-at-a-time procedures, with a 4,096-byte history window and the
// adaptive Huffman model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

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

// Receives the decoded bytes in order, at most IoBlockSize of them per call.
using TDecodedBlockSink = std::function<void(const std::uint8_t* bytes, std::size_t count)>;

// The decoding of DecodeLzhStream from the size bytes at `in`, at the speed of the
// block path, handing the output to `sink` block by block and the rest at the end.
// All of its state lives in the call, so several threads may decode at once.
// Errors as DecodeLzhStream raises them for an input that ends after `size` bytes;
// errors of the sink pass through unchanged.
void DecodeLzhBuffer(std::int32_t targetSize, const std::uint8_t* in, std::size_t size, const TDecodedBlockSink& sink);

}  // namespace lzh
