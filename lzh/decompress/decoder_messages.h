// Messages of the token decoder's errors.
#pragma once

namespace lzh {

constexpr const char* NoTableMemoryMessage = "LZH : Cannot get memory for dictionary tables";
constexpr const char* TruncatedMessage = "LZH : Unexpected end of compressed data";
constexpr const char* OverrunMessage = "LZH : Compressed data overruns the original size";

}  // namespace lzh
