// The decoder against the literal reference decoder on random bitstreams:
// the same bytes and the same error for the same input.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lzh/bootstrap/driver.h"
#include "lzh/decompress/decoder.h"
#include "lzh/common/errors.h"
#include "reference/literal_decoder.h"
#include "support/memory_procs.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

using TMemory = testsupport::TMemoryProcs;

template <typename Decode>
std::pair<TBytes, std::string> RunDecoder(Decode decode, const TBytes& input, std::int32_t size) {
    TMemory::Reset(input);
    std::string error;
    try {
        decode(size);
    } catch (const lzh::ElzhException& e) {
        error = e.what();
    }
    return {TMemory::Out, error};
}

TEST(DifferentialTest, RandomBitstreamsDecodeAlikeInBothDecoders) {
    std::mt19937 rng(2024);
    for (int round = 0; round < 300; ++round) {
        TBytes input(static_cast<std::size_t>(rng() % 3000));
        for (auto& b : input) b = static_cast<std::uint8_t>(rng());
        // Sizes below, near and far above what the input can hold.
        const std::int32_t size = static_cast<std::int32_t>(rng() % 20000);
        const auto fast =
            RunDecoder([](std::int32_t n) { lzh::DecodeLzhStream(n, TMemory::Read, TMemory::Write); }, input, size);
        const auto literal = RunDecoder(
            [](std::int32_t n) { reference::LiteralDecodeLzhStream(n, TMemory::Read, TMemory::Write); }, input, size);
        ASSERT_EQ(fast.second, literal.second) << "round " << round;
        ASSERT_TRUE(fast.first == literal.first) << "round " << round;
    }
}

}  // namespace
