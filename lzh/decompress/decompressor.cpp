#include "lzh/decompress/decompressor.h"

#include <algorithm>
#include <cstring>

#include "lzh/decompress/decoder.h"
#include "lzh/common/errors.h"
#include "lzh/common/format.h"
#include "lzh/common/header.h"
#include "lzh/decompress/memory_codec.h"
#include "lzh/decompress/memory_source.h"
#include "lzh/decompress/messages.h"
#include "lzh/fileio/output_file.h"

namespace lzh {

TIoBuffers AllocIoBuffers() {
    TIoBuffers buffers;
    buffers.In = AllocateArray<std::uint8_t>(IoBufferSize);
    if (buffers.In) buffers.Out = AllocateArray<std::uint8_t>(IoBufferSize);
    if (!buffers.Out) throw ELzrw1Exception(TErrorKind::Memory, NoBufferMemoryMessage);
    return buffers;
}

namespace core {

namespace {

// Closes the input when it is open, and leaves the block with no output handle
// (the output's own object closes that).
struct TInputGuard {
    TBlockState& Block;
    explicit TInputGuard(TBlockState& block) : Block(block) {
        Block.InHandle = fileio::InvalidHandle;
        Block.OutHandle = fileio::InvalidHandle;
    }
    ~TInputGuard() {
        if (Block.InHandle != fileio::InvalidHandle) fileio::FileClose(Block.InHandle);
        Block.InHandle = fileio::InvalidHandle;
        Block.OutHandle = fileio::InvalidHandle;
    }
    TInputGuard(const TInputGuard&) = delete;
    TInputGuard& operator=(const TInputGuard&) = delete;
};

// Reads one 4-byte header field straight from the input, not through the block reader.
std::int32_t ReadHeaderField(const TBlockState& block) {
    std::uint8_t bytes[4] = {};
    CheckReadCount(block, ReadDirect(block, bytes, sizeof bytes), sizeof bytes);
    return ReadLittleEndian32(bytes);
}

void DecompressBody(TBlockState& block, const TWorkTables* tables) {
    const std::int32_t originalSize = ReadHeaderField(block);
    // A negative size cannot come from a real file: the header is damaged.
    if (originalSize < 0) throw ELzrw1Exception(TErrorKind::Format, NotCompressedMessage(*block.InName));
    ResetBlockState(block);
    if (tables != nullptr) {
        DecodeThroughBlocks(*tables, block, originalSize);
    } else {
        const TWorkTables obtained = AllocWorkTables();
        DecodeThroughBlocks(obtained, block, originalSize);
    }
    std::uint16_t ignored = 0;
    WriteOutputBlock(block, nullptr, 0, ignored);
}

}  // namespace

void DecompressImage(TBlockState& block, const TWorkTables* tables) {
    if (static_cast<std::uint32_t>(ReadHeaderField(block)) != LzhSignature)
        throw ELzrw1Exception(TErrorKind::Format, NotCompressedMessage(*block.InName));
    DecompressBody(block, tables);
}

void DecompressFile(TBlockState& block, const std::string& inName, const std::string& outName,
                    const TWorkTables* tables) {
    block.InName = &inName;
    block.OutName = &outName;
    const TInputGuard input(block);
    block.InHandle = fileio::FileOpenRead(inName);
    if (block.InHandle == fileio::InvalidHandle) throw ELzrw1Exception(TErrorKind::Io, InputNotFoundMessage(inName));
    // An output that is the input, by its name or through a link, would replace it.
    if (fileio::IsSameFile(block.InHandle, outName))
        throw ELzrw1Exception(TErrorKind::Io, OutputNotCreatedMessage(outName));
    // Declared after the input's guard: after a failure the temporary file is
    // closed and deleted first, then the input closed.
    fileio::TOutputFile output(outName);
    block.OutHandle = output.Handle();
    if (block.OutHandle == fileio::InvalidHandle)
        throw ELzrw1Exception(TErrorKind::Io, OutputNotCreatedMessage(outName));
    DecompressImage(block, tables);
    block.OutHandle = fileio::InvalidHandle;
    // Checked once more at the end: the name may have been given to the input meanwhile.
    if (fileio::IsSameFile(block.InHandle, outName) || !output.Commit())
        throw ELzrw1Exception(TErrorKind::Io, OutputNotCreatedMessage(outName));
}

}  // namespace core

namespace {

// The image after its header, and the caller's buffer, as a transport.
struct TMemoryStreams {
    TMemorySource In;
    std::uint8_t* Out;
    std::size_t OutLeft;

    static std::int32_t Read(void* user, std::uint8_t* buffer, std::int32_t count) {
        return static_cast<TMemoryStreams*>(user)->In.ReadInto(buffer, count);
    }
    // Bounded by the capacity even though the decoder never writes past the header's size.
    static std::int32_t Write(void* user, const std::uint8_t* buffer, std::int32_t count) {
        auto& self = *static_cast<TMemoryStreams*>(user);
        const std::size_t n = std::min(static_cast<std::size_t>(count), self.OutLeft);
        if (n > 0) std::memcpy(self.Out, buffer, n);
        self.Out += n;
        self.OutLeft -= n;
        return static_cast<std::int32_t>(n);
    }
};

}  // namespace

TDecompressor::TDecompressor()
    : Buffers(AllocIoBuffers()), Tables(AllocWorkTables()), Streaming(Tables, Buffers.In.get(), IoBufferSize) {}

TBlockState TDecompressor::FreshBlockState(const std::string& inName, const std::string& outName) {
    Streaming.Drop();  // the one-shot forms use the same memory
    TBlockState block;
    block.InBuffer = Buffers.In.get();
    block.OutBuffer = Buffers.Out.get();
    block.InName = &inName;
    block.OutName = &outName;
    return block;
}

void TDecompressor::DecompressFile(const std::string& inName, const std::string& outName) {
    // A folder opens for reading on some systems and fails at the first read; it is no input.
    if (fileio::IsFolder(inName)) throw ELzrw1Exception(TErrorKind::Io, InputIsFolderMessage(inName));
    TBlockState block = FreshBlockState(inName, outName);
    core::DecompressFile(block, inName, outName, &Tables);
}

void TDecompressor::DecompressBetween(fileio::TFileHandle input, fileio::TFileHandle output,
                                      const std::string& inName, const std::string& outName) {
    TBlockState block = FreshBlockState(inName, outName);
    block.InHandle = input;
    block.OutHandle = output;
    core::DecompressImage(block, &Tables);
    if (!fileio::FileFlush(output)) throw ELzrw1Exception(TErrorKind::Io, WriteMessage(outName));
}

std::size_t TDecompressor::DecompressMemory(const std::uint8_t* image, std::size_t imageSize, std::uint8_t* out,
                                            std::size_t capacity, const std::string& inName,
                                            const std::string& outName) {
    const std::int32_t originalSize = CheckLzhHeader(image, imageSize, inName);
    const auto size = static_cast<std::size_t>(originalSize);
    if (size > capacity) throw ELzrw1Exception(TErrorKind::Capacity, CapacityMessage(outName, size, capacity));
    TMemoryStreams streams{{image + HeaderSize, imageSize - HeaderSize}, out, capacity};
    const TBlockTransport transport{&streams, TMemoryStreams::Read, TMemoryStreams::Write};
    TBlockState block = FreshBlockState(inName, outName);
    block.Transport = &transport;
    ResetBlockState(block);
    DecodeThroughBlocks(Tables, block, originalSize);
    std::uint16_t ignored = 0;
    WriteOutputBlock(block, nullptr, 0, ignored);
    return size;
}

void TDecompressor::DecompressStream(const TBlockTransport& transport, const std::string& inName,
                                     const std::string& outName) {
    TBlockState block = FreshBlockState(inName, outName);
    block.Transport = &transport;
    core::DecompressImage(block, &Tables);
}

}  // namespace lzh
