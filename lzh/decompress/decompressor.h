// The reentrant core of the decompression subsystem: one object holds all the
// state of its decompressions (block buffers, work tables, and for the length
// of a call the block state and the names), so that any number of them run at
// once in different threads. One object serves one call at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "lzh/common/caller_memory.h"
#include "lzh/decompress/block_io.h"
#include "lzh/decompress/stream_decoder.h"
#include "lzh/fileio/file_io.h"
#include "lzh/decompress/work_tables.h"

namespace lzh {

// Both block buffers of the block layer, released together.
struct TIoBuffers {
    TBlockArray<std::uint8_t> In;
    TBlockArray<std::uint8_t> Out;
};

// From the allocator in force. Raises ELzrw1Exception, having given back what
// it obtained, when memory runs out.
TIoBuffers AllocIoBuffers();

// The steps of the file driver over a block state whose buffers are set, shared by
// the objects below and the module-level interface. With `tables` null the work
// tables are obtained for the decoding step alone and given back right after it.
namespace core {

// Opens inName and decodes into a new temporary file beside outName, which is
// flushed, closed and renamed over outName only after a complete decode; after
// any failure the temporary file is deleted and a file at outName is untouched.
void DecompressFile(TBlockState& block, const std::string& inName, const std::string& outName,
                    const TWorkTables* tables);

// Checks the header and decodes between files or a transport already set in `block`;
// the final flush included, nothing closed.
void DecompressImage(TBlockState& block, const TWorkTables* tables);

}  // namespace core

class TDecompressor {
   public:
    // Obtains the block buffers, then the work tables: ELzrw1Exception or
    // ElzhException with the driver's messages when memory runs out.
    TDecompressor();

    // File to file, as DecompressLzhFile does it with these names; a folder as
    // input is refused as such.
    void DecompressFile(const std::string& inName, const std::string& outName);

    // Between two files the caller has opened and keeps, as DecompressLzhBetween
    // does it; the names are those of the messages.
    void DecompressBetween(fileio::TFileHandle input, fileio::TFileHandle output, const std::string& inName,
                           const std::string& outName);

    // A whole LZH image in memory into the caller's buffer; returns the bytes written
    // (the header's OriginalSize). The size is checked against the capacity before
    // anything is written. Messages name inName and outName.
    std::size_t DecompressMemory(const std::uint8_t* image, std::size_t imageSize, std::uint8_t* out,
                                 std::size_t capacity, const std::string& inName, const std::string& outName);

    // A whole LZH image, header first, from the transport's reader to its writer,
    // in blocks of up to IoBlockSize bytes; the final flush included.
    void DecompressStream(const TBlockTransport& transport, const std::string& inName, const std::string& outName);

    // The streaming decoder in this object's memory (the work tables and the
    // input block buffer). Every call above ends a stream in progress.
    TStreamDecoder& Stream() { return Streaming; }
    const TStreamDecoder& Stream() const { return Streaming; }

   private:
    TBlockState FreshBlockState(const std::string& inName, const std::string& outName);

    TIoBuffers Buffers;
    TWorkTables Tables;
    TStreamDecoder Streaming;
};

}  // namespace lzh
