/*
 * Decodes a whole in-memory image: the header is checked first, then DecodeLzhStream pulls the
 * remaining bytes and pushes its output through two callbacks. These have no context parameter, so
 * they share the source, read position and output vector through Streams, which must be set before
 * decoding starts.
 */
#include "lzh/memory_codec.h"

#include <algorithm>
#include <cstring>

#include "lzh/decoder.h"
#include "lzh/errors.h"
#include "lzh/format.h"
#include "lzh/header.h"
#include "lzh/messages.h"

namespace lzh {

namespace {

// The image being decoded; the decoder is not re-entrant, so one at a time.
struct TMemoryStreams {
    const std::uint8_t* In = nullptr;
    std::size_t InSize = 0;
    std::size_t InPos = 0;
    std::vector<std::uint8_t>* Out = nullptr;
};

TMemoryStreams Streams;

void ReadFromImage(std::uint8_t* buffer, std::uint16_t count, std::uint16_t& actual) {
    // Clipped to what is left: with 10 bytes remaining and a count of 16, actual becomes 10, and
    // at the end it is 0.
    const std::size_t n = std::min<std::size_t>(count, Streams.InSize - Streams.InPos);
    std::memcpy(buffer, Streams.In + Streams.InPos, n);
    Streams.InPos += n;
    actual = static_cast<std::uint16_t>(n);
}

void AppendToOutput(std::uint8_t* buffer, std::uint16_t count, std::uint16_t& actual) {
    Streams.Out->insert(Streams.Out->end(), buffer, buffer + count);
    actual = count;
}

}  // namespace

std::int32_t CheckLzhHeader(const std::uint8_t* image, std::size_t size, const std::string& name) {
    if (size < SignatureSize) throw ELzrw1Exception(ReadCountMessage(name));
    // Tested before the full header length, so a short input with a foreign signature is reported
    // as not compressed rather than as a read failure.
    if (static_cast<std::uint32_t>(ReadLittleEndian32(image)) != LzhSignature)
        throw ELzrw1Exception(NotCompressedMessage(name));
    if (size < HeaderSize) throw ELzrw1Exception(ReadCountMessage(name));
    const std::int32_t originalSize = ReadLittleEndian32(image + SignatureSize);
    // A stored size with its top bit set reads as negative and is refused.
    if (originalSize < 0) throw ELzrw1Exception(NotCompressedMessage(name));
    return originalSize;
}

std::vector<std::uint8_t> DecodeLzhImage(const std::uint8_t* image, std::size_t size, const std::string& name) {
    const std::int32_t originalSize = CheckLzhHeader(image, size, name);
    std::vector<std::uint8_t> out;
    // CheckLzhHeader has ensured size >= HeaderSize, so the subtraction cannot wrap.
    Streams = TMemoryStreams{image + HeaderSize, size - HeaderSize, 0, &out};
    DecodeLzhStream(originalSize, ReadFromImage, AppendToOutput);
    Streams = TMemoryStreams{};
    return out;
}

}  // namespace lzh
