// Reading files whole, for the programs around the library (the lzh tool, the
// payload generator, the benchmarks). Paths are UTF-8 (on Windows opened as
// UTF-16, never through the ANSI code page). Failures throw std::runtime_error
// naming the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace toolfiles {

inline std::ifstream OpenForReading(const std::string& path) {
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot be opened");
    return in;
}

inline std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in = OpenForReading(path);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error(path + ": cannot be read");
    return bytes;
}

// The first `count` bytes, or all of a shorter file.
inline std::vector<std::uint8_t> ReadFileStart(const std::string& path, std::size_t count) {
    std::ifstream in = OpenForReading(path);
    std::vector<std::uint8_t> bytes(count);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    if (in.bad()) throw std::runtime_error(path + ": cannot be read");
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

}  // namespace toolfiles
