// The compressor: writes LZH files that the token decoder reads back exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lzh {

// Compresses size bytes into a whole LZH file (header and bitstream). Raises
// ElzhException for inputs larger than the header's size field can state.
std::vector<std::uint8_t> EncodeLzh(const std::uint8_t* data, std::size_t size);

}  // namespace lzh
