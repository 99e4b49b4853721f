// The compressor: writes LZH files that the token decoder reads back exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lzh {

// How the input is cut into literals and copies.
enum class TParseMode {
    CostBased,  // the cheapest tokens of each segment by costs estimated from it: the smaller output
    Greedy,     // always the longest copy at hand: faster, and the baseline the other is measured against
};

// Raises ElzhException when size bytes are more than the header's size field can state.
void RefuseOversizedInput(std::uint64_t size);

// Compresses size bytes into a whole LZH file (header and bitstream). The same
// input and mode always give the same file, whatever the number of threads that
// find matches (stream_encoder.h has the form for input in pieces). Raises
// ElzhException for inputs larger than the header's size field can state.
std::vector<std::uint8_t> EncodeLzh(const std::uint8_t* data, std::size_t size,
                                    TParseMode mode = TParseMode::CostBased, unsigned threads = 1);

}  // namespace lzh
