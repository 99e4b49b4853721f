/*
 * Compresses a whole in-memory buffer by driving the streaming encoder until it finishes, then
 * taking the image from it; a separate check raises on sizes above the format's limit.
 */
#include "lzh/compress/encoder.h"

#include <string>

#include "lzh/common/errors.h"
#include "lzh/common/format.h"
#include "lzh/compress/stream_encoder.h"

namespace lzh {

void RefuseOversizedInput(std::uint64_t size) {
    // A size equal to the limit passes; comparing in 64 bits keeps a huge size from being narrowed
    // first.
    if (size > static_cast<std::uint64_t>(MaxOriginalSize))
        throw ElzhException(TErrorKind::Limit, "LZH : input of " + std::to_string(size) + " bytes is larger than the format's limit of " +
                            std::to_string(MaxOriginalSize) + " bytes");
}

std::vector<std::uint8_t> EncodeLzh(const std::uint8_t* data, std::size_t size, TParseMode mode, unsigned threads) {
    TStreamEncoder stream;
    stream.Begin(size, mode, threads, true);
    // Outlives each Encode call, because data and size are passed unchanged every time.
    std::size_t taken = 0;
    std::size_t written = 0;
    while (!stream.Finished()) stream.Encode(data, size, taken, nullptr, 0, written, true);
    return stream.TakeImage();
}

}  // namespace lzh
