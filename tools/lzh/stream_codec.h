// Packing and unpacking between the tool's files through the library's
// streaming calls, in pieces of a fixed size: memory stays the same for any
// size of input. Each call counts the input bytes the library has taken in
// `consumed`, which the progress line reads.
#pragma once

#include <atomic>
#include <cstdint>

#include "lzh.h"
#include "system_files.h"

namespace lzhtool {

// Packs the whole of `in`, whose size must be known, into `out`. Failures throw
// std::runtime_error naming `in` (the library's reason) or the file that failed.
void EncodeStream(lzh_encoder& encoder, TInputFile& in, TOutputFile* out, std::atomic<std::uint64_t>& consumed);

struct TDecodeResult {
    std::uint64_t OutputSize = 0;
    // Bytes of `in` after the stream's end: appended data, or a stream whose
    // size field ended it before all its bytes were used. 0 for a clean stream.
    std::uint64_t TrailingBytes = 0;
};

// Unpacks `in` into `out` (nullptr: decode and discard, as a test does).
TDecodeResult DecodeStream(lzh_decoder& decoder, TInputFile& in, TOutputFile* out,
                           std::atomic<std::uint64_t>& consumed);

}  // namespace lzhtool
