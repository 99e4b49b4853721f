// The tool's own words for a refused input or a failed coding, as gzip would
// put them: lower case, the reason only (the caller adds the file's name). The
// library's messages are the format's texts, written for the bootstrapper's
// error box; these are chosen from the library's result codes and from what
// the tool itself saw of the input, never from a message's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace lzhtool {

// Why `size` bytes at `start`, the beginning of an input, are not an LZH
// header (the whole input when it is shorter than a header); "" when they are one.
std::string HeaderFault(const std::uint8_t* start, std::size_t size);

// What the tool saw of an input when the decoder failed on it.
struct TDecodeFacts {
    const std::uint8_t* Start = nullptr;  // the input's first bytes, up to a header's size
    std::size_t StartSize = 0;
    bool HeaderTaken = false;  // the decoder had read a valid header
    bool AtInputEnd = false;   // the fault was found when the decoder was told that the input ends
};

// The reason for decoder result `code` (not LZH_OK).
std::string DecodeFault(int code, const TDecodeFacts& facts);

// The reason for encoder result `code` (not LZH_OK).
std::string EncodeFault(int code);

}  // namespace lzhtool
