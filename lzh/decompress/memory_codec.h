// Decoding an LZH file held in memory, with the header checks and messages of
// the file driver. Safe to call from several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lzh {

// The header's OriginalSize after the driver's checks (ELzrw1Exception naming `name`).
std::int32_t CheckLzhHeader(const std::uint8_t* image, std::size_t size, const std::string& name);

// Decodes a whole LZH file image; errors as the driver raises them, naming `name`.
std::vector<std::uint8_t> DecodeLzhImage(const std::uint8_t* image, std::size_t size, const std::string& name);

}  // namespace lzh
