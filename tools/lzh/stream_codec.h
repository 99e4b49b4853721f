// Packing and unpacking between the tool's files through the library's
// streaming calls: the files are read and written in pieces of a fixed size, so
// memory stays the same for any size of input, and each piece is handed to the
// library in slices, after each of which `consumed` (which the progress line
// reads) counts the input bytes the library has taken.
#pragma once

#include <atomic>
#include <cstdint>

#include "lzh.h"
#include "system_files.h"

namespace lzhtool {

// Packs the whole of `in`, whose size must be known, into `out`. Failures throw
// std::runtime_error naming `in` (in the tool's words) or the file that failed.
void EncodeStream(lzh_encoder& encoder, TInputFile& in, TOutputFile* out, std::atomic<std::uint64_t>& consumed);

struct TDecodeResult {
    std::uint64_t OutputSize = 0;
    // Bytes of `in` after the stream's end: appended data, or a stream whose
    // size field ended it before all its bytes were used. 0 for a clean stream.
    std::uint64_t TrailingBytes = 0;
};

// Unpacks `in` into `out` (nullptr: decode and discard, as a test does). When
// the stream turns out damaged, what was decoded before the fault has been
// written to `out` before the failure is thrown (the caller's output decides
// whether it stays: standard output keeps it, a new file is dropped).
TDecodeResult DecodeStream(lzh_decoder& decoder, TInputFile& in, TOutputFile* out,
                           std::atomic<std::uint64_t>& consumed);

}  // namespace lzhtool
