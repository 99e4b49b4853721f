// The block-buffered reader and writer that feed the token decoder one byte at
// a time while touching the files once per 32,768 bytes, and the count checks
// that turn a short read or write into an error.
#pragma once

#include <cstdint>

#include "lzh/file_io.h"

namespace lzh {

// One instance, shared by the reader, the writer and the driver, which
// allocates the buffers, opens the files and resets the positions.
// Positions are 1-based: position p is byte p - 1 of its buffer.
struct TBlockState {
    std::uint8_t* InBuffer = nullptr;   // IoBufferSize bytes; data only in the first IoBlockSize
    std::uint8_t* OutBuffer = nullptr;  // IoBufferSize bytes; data only in the first IoBlockSize
    fileio::TFileHandle InHandle = fileio::InvalidHandle;
    fileio::TFileHandle OutHandle = fileio::InvalidHandle;
    std::uint16_t InPos = 1;   // next byte to hand out
    std::int32_t InCount = 0;  // valid bytes in InBuffer
    std::uint16_t OutPos = 1;  // next free byte; OutPos - 1 bytes wait to be written
};

TBlockState& BlockState();

// Makes the next read request read a block and the writer start empty.
void ResetBlockState();

// BlockIoProc: delivers the next Count (1..IoBlockSize) input bytes; Actual is
// fewer where the input ends, 0 once it is used up. A failed file read raises ELzrw1Exception.
void ReadInputBlock(std::uint8_t* Buffer, std::uint16_t Count, std::uint16_t& Actual);
// BlockIoProc: appends Count (1..IoBlockSize) bytes to the output, writing a full block
// first when they would not fit; Count 0 writes every waiting byte (the final flush).
void WriteOutputBlock(std::uint8_t* Buffer, std::uint16_t Count, std::uint16_t& Actual);

// Raise ELzrw1Exception naming InFileName / OutFileName when actual differs from expected.
void CheckReadCount(std::int32_t actual, std::int32_t expected);
void CheckWriteCount(std::int32_t actual, std::int32_t expected);

}  // namespace lzh
