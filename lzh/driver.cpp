#include "lzh/driver.h"

#include <cstring>
#include <memory>
#include <new>

#include "lzh/block_io.h"
#include "lzh/decoder.h"
#include "lzh/errors.h"
#include "lzh/file_io.h"
#include "lzh/format.h"
#include "lzh/header.h"
#include "lzh/messages.h"

namespace lzh {

std::string InFileName;
std::string OutFileName;

namespace {

// Both block buffers, released together when the call ends.
struct TBufferGuard {
    std::unique_ptr<std::uint8_t[]> In;
    std::unique_ptr<std::uint8_t[]> Out;
    TBufferGuard() {
        In.reset(new (std::nothrow) std::uint8_t[IoBufferSize]);
        if (In) Out.reset(new (std::nothrow) std::uint8_t[IoBufferSize]);
        if (!Out) throw ELzrw1Exception(NoBufferMemoryMessage);
        BlockState().InBuffer = In.get();
        BlockState().OutBuffer = Out.get();
    }
    ~TBufferGuard() {
        BlockState().InBuffer = nullptr;
        BlockState().OutBuffer = nullptr;
    }
};

// Closes the input, then flushes and closes the output, for whichever is open.
struct TFileGuard {
    TFileGuard() {
        BlockState().InHandle = fileio::InvalidHandle;
        BlockState().OutHandle = fileio::InvalidHandle;
    }
    ~TFileGuard() {
        TBlockState& block = BlockState();
        if (block.InHandle != fileio::InvalidHandle) fileio::FileClose(block.InHandle);
        block.InHandle = fileio::InvalidHandle;
        if (block.OutHandle != fileio::InvalidHandle) {
            fileio::FileFlush(block.OutHandle);
            fileio::FileClose(block.OutHandle);
        }
        block.OutHandle = fileio::InvalidHandle;
    }
};

// Lends the caller's files to the block layer for one call; they stay open.
struct TLentFiles {
    TLentFiles(fileio::TFileHandle input, fileio::TFileHandle output) {
        BlockState().InHandle = input;
        BlockState().OutHandle = output;
    }
    ~TLentFiles() {
        BlockState().InHandle = fileio::InvalidHandle;
        BlockState().OutHandle = fileio::InvalidHandle;
    }
};

// Reads one 4-byte header field straight from the input file, not through the block reader.
std::int32_t ReadHeaderField() {
    std::uint8_t bytes[4] = {};
    CheckReadCount(fileio::FileRead(BlockState().InHandle, bytes, sizeof bytes), sizeof bytes);
    return ReadLittleEndian32(bytes);
}

void DecompressLzhBody() {
    const std::int32_t originalSize = ReadHeaderField();
    // A negative size cannot come from a real file: the header is damaged.
    if (originalSize < 0) throw ELzrw1Exception(NotCompressedMessage(InFileName));
    ResetBlockState();
    DecodeLzhStreamThroughBlocks(originalSize);
    std::uint16_t ignored = 0;
    WriteOutputBlock(nullptr, 0, ignored);
}

void DecompressLzhImage() {
    if (static_cast<std::uint32_t>(ReadHeaderField()) != LzhSignature)
        throw ELzrw1Exception(NotCompressedMessage(InFileName));
    DecompressLzhBody();
}

// Signature check and decoding; after any error the output is closed unflushed and deleted.
void DecodeIntoCreatedOutput() {
    try {
        DecompressLzhImage();
    } catch (...) {
        TBlockState& block = BlockState();
        fileio::FileClose(block.OutHandle);
        block.OutHandle = fileio::InvalidHandle;
        fileio::FileDelete(OutFileName);
        throw;
    }
}

}  // namespace

std::int32_t DecompressLzhFile() {
    const TBufferGuard buffers;
    TBlockState& block = BlockState();
    const TFileGuard files;
    block.InHandle = fileio::FileOpenRead(InFileName);
    if (block.InHandle == fileio::InvalidHandle) throw ELzrw1Exception(InputNotFoundMessage(InFileName));
    block.OutHandle = fileio::FileCreate(OutFileName);
    if (block.OutHandle == fileio::InvalidHandle) throw ELzrw1Exception(OutputNotCreatedMessage(OutFileName));

    DecodeIntoCreatedOutput();
    return 1;
}

std::int32_t DecompressLzhBetween(fileio::TFileHandle input, fileio::TFileHandle output) {
    const TBufferGuard buffers;
    const TLentFiles files(input, output);
    DecompressLzhImage();
    fileio::FileFlush(output);
    return 1;
}

std::int32_t TryDecompressLzhFile() noexcept {
    try {
        return DecompressLzhFile();
    } catch (...) {
        return -1;
    }
}

}  // namespace lzh
