// A C++ program built with another standard library ABI than the library's
// (-D_GLIBCXX_USE_CXX11_ABI=0) against the installed shared library: lzh.hpp
// passes no standard library type across it, so it links and runs.
// Usage: cxx_consumer IN.lzh EXPECTED.raw; exit 0 when both forms agree with it.
#include <lzh.hpp>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

static std::vector<std::uint8_t> ReadAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::vector<std::uint8_t> packed = ReadAll(argv[1]), expected = ReadAll(argv[2]);
    try {
        lzh::TDecoder decoder;
        if (decoder.DecodeMemory(packed.data(), packed.size()) != expected) return 1;
        lzh::TEncoder encoder;
        const std::vector<std::uint8_t> repacked = encoder.EncodeMemory(expected.data(), expected.size());
        if (decoder.DecodeMemory(repacked.data(), repacked.size()) != expected) return 1;
        decoder.DecodeMemory(expected.data(), expected.size());
        return 1;
    } catch (const lzh::EError& e) {
        std::printf("cxx_consumer: refused as expected: %s (%s)\n", e.what(), e.CodeName());
    }
    return 0;
}
