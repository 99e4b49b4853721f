// A deliberately literal second decoder: the model and the token decoder
// written out step by step as the format describes them, one procedure call
// per byte, no shortcuts. The oracle for the real decoder (same bytes, same
// error for the same input) and the baseline of its benchmark.
#pragma once

#include <cstdint>

#include "lzh/decompress/decoder.h"

namespace reference {

// Same contract as lzh::DecodeLzhStream, including the checks for a bitstream
// that ends early and a copy that runs past targetSize. `unsetFill` is what
// window positions 4036..4095 hold before they are written.
void LiteralDecodeLzhStream(std::int32_t targetSize, lzh::BlockIoProc readProc, lzh::BlockIoProc writeProc,
                            std::uint8_t unsetFill = 0);

}  // namespace reference
