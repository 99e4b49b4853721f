// The block-buffered reader and writer that feed the token decoder one byte at
// a time while touching the files once per 32,768 bytes, and the count checks
// that turn a short read or write into an error.
//
// Each function works on the state of one decompression that its caller owns;
// the bootstrapper's forms over the one module-level state are in
// lzh/bootstrap/driver.h.
#pragma once

#include <cstdint>
#include <string>

#include "lzh/fileio/file_io.h"

namespace lzh {

// Where the blocks come from and go to when they are not files: procedures of
// the caller, with the file primitives' results (bytes moved, 0 at the end of
// the input, -1 on failure). Any other count below 0 or above the count asked
// is an error of its own (ELzrw1Exception naming the file and both counts).
struct TBlockTransport {
    void* User = nullptr;
    std::int32_t (*Read)(void* user, std::uint8_t* buffer, std::int32_t count) = nullptr;
    std::int32_t (*Write)(void* user, const std::uint8_t* buffer, std::int32_t count) = nullptr;
};

// The block state of one decompression, shared by its reader, writer and driver,
// which allocates the buffers, opens the files and resets the positions.
// Positions are 1-based: position p is byte p - 1 of its buffer.
struct TBlockState {
    std::uint8_t* InBuffer = nullptr;   // IoBufferSize bytes; data only in the first IoBlockSize
    std::uint8_t* OutBuffer = nullptr;  // IoBufferSize bytes; data only in the first IoBlockSize
    fileio::TFileHandle InHandle = fileio::InvalidHandle;
    fileio::TFileHandle OutHandle = fileio::InvalidHandle;
    const TBlockTransport* Transport = nullptr;  // when set, blocks move through it instead of the handles
    const std::string* InName = nullptr;         // the input's name in messages
    const std::string* OutName = nullptr;        // the output's name in messages
    std::uint16_t InPos = 1;                     // next byte to hand out
    std::int32_t InCount = 0;                    // valid bytes in InBuffer
    std::uint16_t OutPos = 1;                    // next free byte; OutPos - 1 bytes wait to be written
};

// Makes the next read request read a block and the writer start empty.
void ResetBlockState(TBlockState& block);

// Delivers the next Count (1..IoBlockSize) input bytes; Actual is fewer where the
// input ends, 0 once it is used up. A failed read raises ELzrw1Exception.
void ReadInputBlock(TBlockState& block, std::uint8_t* Buffer, std::uint16_t Count, std::uint16_t& Actual);
// Appends Count (1..IoBlockSize) bytes to the output, writing a full block first
// when they would not fit; Count 0 writes every waiting byte (the final flush).
void WriteOutputBlock(TBlockState& block, std::uint8_t* Buffer, std::uint16_t Count, std::uint16_t& Actual);

// Raise ELzrw1Exception naming the input / output when actual differs from expected.
void CheckReadCount(const TBlockState& block, std::int32_t actual, std::int32_t expected);
void CheckWriteCount(const TBlockState& block, std::int32_t actual, std::int32_t expected);

// Reads straight from the input, past the block buffer (the header); the file primitive's result.
std::int32_t ReadDirect(const TBlockState& block, std::uint8_t* buffer, std::int32_t count);

}  // namespace lzh
