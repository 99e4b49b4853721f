// The LZH library's C++ interface: a decoder object that the caller owns, with
// its file, memory and streaming forms, and the compressor. Failures are
// exceptions: lzh::ELzrw1Exception for the header, the files and the buffers,
// lzh::ElzhException for the bitstream and the work tables, both deriving from
// runtime::Exception and std::exception. One object serves one call at a time;
// any number of objects decode at once in different threads.
//
// For the shared library on Linux and the static library everywhere (on
// Windows the DLL exports the C interface of lzh.h only).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lzh/compress/encoder.h"
#include "lzh/common/errors.h"

namespace lzh {

class TDecompressor;

class TDecoder {
   public:
    // Bytes read into buffer (0 at the end of the input), or -1 on failure.
    using TReadProc = std::int32_t (*)(void* user, std::uint8_t* buffer, std::int32_t count);
    // Bytes taken from buffer (all count of them), or -1 on failure.
    using TWriteProc = std::int32_t (*)(void* user, const std::uint8_t* buffer, std::int32_t count);

    // Obtains all the memory of its decompressions; none is allocated while decoding.
    TDecoder();
    ~TDecoder();
    TDecoder(TDecoder&&) noexcept;
    TDecoder& operator=(TDecoder&&) noexcept;

    // File to file: the output is created anew and deleted after a failure that
    // follows its creation. Paths are UTF-8, on Windows too.
    void DecodeFile(const std::string& inPath, const std::string& outPath);

    // A whole LZH image into the caller's buffer; returns the bytes written. The
    // header's size is checked against the capacity before anything is written.
    std::size_t DecodeMemory(const void* image, std::size_t imageSize, void* out, std::size_t capacity);

    // A whole LZH image, header first, from read to write in blocks of up to
    // 32,768 bytes; the names are those of the messages.
    void DecodeStream(TReadProc read, TWriteProc write, void* user, const std::string& inName = "input",
                      const std::string& outName = "output");

   private:
    std::unique_ptr<TDecompressor> Core;
};

// The header's OriginalSize, or -1 when the bytes do not begin with a valid header.
std::int64_t OriginalSize(const void* image, std::size_t size);

// The compressor is lzh/compress/encoder.h's EncodeLzh with its TParseMode.

}  // namespace lzh
