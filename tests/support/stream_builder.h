// Builds LZH files by hand for decoder tests: tokens coded exactly as the
// decoder will read them, plus raw bits where a test wants a pattern.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "lzh/common/caller_memory.h"
#include "lzh/common/format.h"
#include "lzh/common/header.h"
#include "lzh/compress/token_writer.h"

namespace testsupport {

class TStreamBuilder {
   public:
    TStreamBuilder() : Tokens(Stream) {}

    TStreamBuilder& Literal(std::uint8_t byte) {
        Tokens.Literal(byte);
        return *this;
    }
    // A copy of `length` bytes starting offset + 1 bytes back.
    TStreamBuilder& Copy(int length, int offset) {
        Tokens.Copy(length, offset);
        return *this;
    }
    TStreamBuilder& RawBits(std::uint32_t bits, int count) {
        Tokens.RawBits(bits, count);
        return *this;
    }

    // A whole file: header with the given OriginalSize, then the bitstream padded with zero bits.
    std::vector<std::uint8_t> File(std::int32_t originalSize) {
        Tokens.Finish();
        std::vector<std::uint8_t> file(lzh::HeaderSize + Stream.size());
        lzh::WriteLittleEndian32(file.data(), lzh::LzhSignature);
        lzh::WriteLittleEndian32(file.data() + lzh::SignatureSize, static_cast<std::uint32_t>(originalSize));
        std::copy(Stream.begin(), Stream.end(), file.begin() + lzh::HeaderSize);
        return file;
    }

   private:
    lzh::TCallerVector<std::uint8_t> Stream;
    lzh::TTokenWriter Tokens;
};

}  // namespace testsupport
