/*
 * Decodes a complete image in memory by presenting it to the block layer as a transport: one
 * callback consumes the image from the front, the other appends each block to a growing vector.
 * The header is checked first on the raw bytes, without consuming them, so the decoder still reads
 * the image from its signature.
 */
#include "lzh/decompress/memory_codec.h"

#include <algorithm>
#include <cstring>

#include "lzh/decompress/decompressor.h"
#include "lzh/common/errors.h"
#include "lzh/common/format.h"
#include "lzh/common/header.h"
#include "lzh/decompress/memory_source.h"
#include "lzh/decompress/messages.h"

namespace lzh {

namespace {

// The whole image, header first, and the growing output, as a transport.
struct TImageStreams {
    TMemorySource In;
    std::vector<std::uint8_t>* Out;

    static std::int32_t Read(void* user, std::uint8_t* buffer, std::int32_t count) {
        return static_cast<TImageStreams*>(user)->In.ReadInto(buffer, count);
    }
    static std::int32_t Write(void* user, const std::uint8_t* buffer, std::int32_t count) {
        auto& self = *static_cast<TImageStreams*>(user);
        self.Out->insert(self.Out->end(), buffer, buffer + count);
        return count;
    }
};

}  // namespace

std::int32_t CheckLzhHeader(const std::uint8_t* image, std::size_t size, const std::string& name) {
    if (size < SignatureSize) throw ELzrw1Exception(TErrorKind::Format, ReadCountMessage(name));
    // The signature is judged before the rest of the length: six bytes with a wrong signature are
    // reported as not compressed, six with the right one as a read error.
    if (static_cast<std::uint32_t>(ReadLittleEndian32(image)) != LzhSignature)
        throw ELzrw1Exception(TErrorKind::Format, NotCompressedMessage(name));
    if (size < HeaderSize) throw ELzrw1Exception(TErrorKind::Format, ReadCountMessage(name));
    const std::int32_t originalSize = ReadLittleEndian32(image + SignatureSize);
    if (originalSize < 0) throw ELzrw1Exception(TErrorKind::Format, NotCompressedMessage(name));
    return originalSize;
}

std::vector<std::uint8_t> DecodeLzhImage(const std::uint8_t* image, std::size_t size, const std::string& name) {
    // Runs before the decompressor exists, so a bad header is refused without obtaining block
    // buffers or work tables.
    CheckLzhHeader(image, size, name);
    std::vector<std::uint8_t> out;
    // The transport holds only pointers to streams and out, so both must outlive the call below.
    TImageStreams streams{{image, size}, &out};
    const TBlockTransport transport{&streams, TImageStreams::Read, TImageStreams::Write};
    TDecompressor().DecompressStream(transport, name, name);
    return out;
}

}  // namespace lzh
