/*
 * Offers the decompressor to C++ callers as a movable object that owns it. File, memory and stream
 * decoding each go straight to that one Core, and nothing is caught, so its exceptions reach the
 * caller. The size query needs no object: it reads the header alone and returns -1 where that is
 * unusable.
 */
#include <cstring>

#include "lzh.hpp"
#include "lzh/decompress/decompressor.h"
#include "lzh/common/format.h"
#include "lzh/common/header.h"

namespace lzh {

TDecoder::TDecoder() : Core(std::make_unique<TDecompressor>()) {}
// Defaulted here, where TDecompressor is a complete type, because destroying Core needs it. A
// moved-from object has no Core and must not decode until another is assigned to it.
TDecoder::~TDecoder() = default;
TDecoder::TDecoder(TDecoder&&) noexcept = default;
TDecoder& TDecoder::operator=(TDecoder&&) noexcept = default;

void TDecoder::DecodeFile(const std::string& inPath, const std::string& outPath) {
    Core->DecompressFile(inPath, outPath);
}

std::size_t TDecoder::DecodeMemory(const void* image, std::size_t imageSize, void* out, std::size_t capacity) {
    static const std::string inName = "input";
    static const std::string outName = "output";
    return Core->DecompressMemory(static_cast<const std::uint8_t*>(image), imageSize, static_cast<std::uint8_t*>(out),
                                  capacity, inName, outName);
}

void TDecoder::DecodeStream(TReadProc read, TWriteProc write, void* user, const std::string& inName,
                            const std::string& outName) {
    const TBlockTransport transport{user, read, write};
    Core->DecompressStream(transport, inName, outName);
}

std::int64_t OriginalSize(const void* image, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(image);
    if (bytes == nullptr || size < HeaderSize) return -1;
    if (static_cast<std::uint32_t>(ReadLittleEndian32(bytes)) != LzhSignature) return -1;
    const std::int32_t originalSize = ReadLittleEndian32(bytes + SignatureSize);
    return originalSize < 0 ? -1 : originalSize;
}

}  // namespace lzh
