// The C interface's objects owned by the tests, and the header bytes they build images from.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lzh.h"

namespace testsupport {

struct TDecoderDeleter {
    void operator()(lzh_decoder* d) const { lzh_decoder_free(d); }
};
using TDecoderPtr = std::unique_ptr<lzh_decoder, TDecoderDeleter>;

struct TEncoderDeleter {
    void operator()(lzh_encoder* e) const { lzh_encoder_free(e); }
};
using TEncoderPtr = std::unique_ptr<lzh_encoder, TEncoderDeleter>;

// The 8 header bytes: the signature field, then the OriginalSize field, both little-endian.
inline std::vector<std::uint8_t> HeaderBytes(std::uint32_t signature, std::uint32_t size) {
    std::vector<std::uint8_t> h(8);
    for (int i = 0; i < 4; ++i) {
        h[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(signature >> (8 * i));
        h[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(size >> (8 * i));
    }
    return h;
}

}  // namespace testsupport
