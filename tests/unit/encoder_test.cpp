// The compressor against the library's decoder: every kind of input comes back
// exactly, the bitstream ends in its last byte with zero padding, no copy reads
// the window positions the decoder leaves unset, and the output is the same on
// every run and every build.
#include "lzh/compress/encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "lzh/decompress/decoder_messages.h"
#include "lzh/decompress/decoder_test_access.h"
#include "lzh/common/errors.h"
#include "lzh/common/format.h"
#include "lzh/common/header.h"
#include "lzh/decompress/memory_codec.h"
#include "lzh/common/model.h"
#include "lzh/common/offset_code.h"
#include "support/files.h"

namespace {

using lzh::TParseMode;
using testsupport::TBytes;

constexpr TParseMode BothModes[] = {TParseMode::CostBased, TParseMode::Greedy};

const char* ModeName(TParseMode mode) { return mode == TParseMode::Greedy ? "greedy" : "cost-based"; }

TBytes Pack(const TBytes& data, TParseMode mode) { return lzh::EncodeLzh(data.data(), data.size(), mode); }

TBytes Unpack(const TBytes& file) { return lzh::DecodeLzhImage(file.data(), file.size(), "test.lzh"); }

// What the decoder finds in the window positions it leaves unset, for one scope.
class TUnsetWindowFill {
   public:
    explicit TUnsetWindowFill(std::uint8_t value) { lzh::testaccess::SetUnsetWindowFill(value); }
    ~TUnsetWindowFill() { lzh::testaccess::SetUnsetWindowFill(0); }
};

// The number of bits the tokens of a file's bitstream take, found by walking them
// with the model in step, as the decoder does, without producing the bytes.
std::size_t TokenBits(const TBytes& file) {
    const std::int32_t originalSize = lzh::ReadLittleEndian32(file.data() + lzh::SignatureSize);
    std::vector<std::uint16_t> freq(lzh::FreqEntries);
    std::vector<std::int16_t> child(lzh::ChildEntries);
    std::vector<std::int16_t> parent(lzh::ParentEntries);
    const lzh::TModelTables model{freq.data(), child.data(), parent.data()};
    lzh::InitModel(model);
    std::size_t bit = 0;
    const auto readBit = [&]() {
        const std::size_t byte = lzh::HeaderSize + bit / 8;
        if (byte >= file.size()) throw std::runtime_error("the tokens run past the end of the file");
        return (file[byte] >> (7 - bit++ % 8)) & 1;
    };
    for (std::int64_t produced = 0; produced < originalSize;) {
        int c = child[lzh::RootPos];
        while (c < lzh::NodeCount) c = child[static_cast<std::size_t>(c + readBit())];
        const int symbol = c - lzh::NodeCount;
        lzh::UpdateModel(model, static_cast<std::int16_t>(symbol));
        if (symbol < lzh::LiteralCount) {
            ++produced;
            continue;
        }
        int first = 0;
        for (int n = 0; n < 8; ++n) first = 2 * first + readBit();
        for (int n = 2; n < lzh::OffsetTables.CodeLen[static_cast<std::size_t>(first)]; ++n) readBit();
        produced += symbol - lzh::CopyLengthBias;
    }
    return bit;
}

void ExpectExactFile(const TBytes& data, TParseMode mode, const std::string& label) {
    SCOPED_TRACE(label + ", " + ModeName(mode));
    const TBytes file = Pack(data, mode);
    ASSERT_GE(file.size(), static_cast<std::size_t>(lzh::HeaderSize));
    EXPECT_EQ(static_cast<std::uint32_t>(lzh::ReadLittleEndian32(file.data())), lzh::LzhSignature);
    EXPECT_EQ(lzh::ReadLittleEndian32(file.data() + lzh::SignatureSize), static_cast<std::int32_t>(data.size()));

    for (const std::uint8_t fill : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
        const TUnsetWindowFill unset(fill);
        EXPECT_TRUE(Unpack(file) == data) << "unset window positions hold " << int{fill};
    }

    const std::size_t streamBytes = file.size() - lzh::HeaderSize;
    const std::size_t bits = TokenBits(file);
    EXPECT_EQ((bits + 7) / 8, streamBytes) << "the last token ends in the last byte";
    if (streamBytes == 0) return;
    const int padding = static_cast<int>(8 * streamBytes - bits);
    EXPECT_EQ(file.back() & ((1 << padding) - 1), 0) << "padding bits are zero";
    try {
        Unpack(TBytes(file.begin(), file.end() - 1));
        ADD_FAILURE() << "decoding without the last byte succeeded";
    } catch (const lzh::ElzhException& e) {
        EXPECT_STREQ(e.what(), lzh::TruncatedMessage);
    }
}

TBytes RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 engine(seed);
    TBytes bytes(size);
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(engine() >> 24);
    return bytes;
}

TBytes Repeated(const TBytes& unit, std::size_t size) {
    TBytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = unit[i % unit.size()];
    return bytes;
}

// Words, numbers and runs in a changing mix, like a data file: every kind of token.
TBytes MixedBytes(std::size_t size) {
    static const char* const words[] = {"setup ", "payload ", "Brivante ", "window ", "copy ", "\r\n", "0000 "};
    std::mt19937 engine(7);
    TBytes bytes;
    while (bytes.size() < size) {
        const auto r = static_cast<std::uint32_t>(engine());
        if (r % 5 == 0) {
            bytes.insert(bytes.end(), r % 90, static_cast<std::uint8_t>(r >> 24));
        } else if (r % 5 == 1) {
            for (int n = 0; n < 8; ++n) bytes.push_back(static_cast<std::uint8_t>(engine() >> 24));
        } else {
            const std::string word = words[(r >> 8) % 7];
            bytes.insert(bytes.end(), word.begin(), word.end());
        }
    }
    bytes.resize(size);
    return bytes;
}

// Up to size bytes from the start of a file.
TBytes FilePrefix(const std::string& path, std::size_t size) {
    std::ifstream in(path, std::ios::binary);
    TBytes bytes(size);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

constexpr std::size_t ExecutableSample = 128 * 1024;

// This test program itself: a 32-bit Windows executable on the win32 build.
TBytes OwnExecutable() { return FilePrefix(LZH_TEST_EXECUTABLE, ExecutableSample); }

TEST(EncoderTest, EveryKindOfInputComesBackExactly) {
    const TBytes text = testsupport::Text(
        "The payload is written into the extraction folder, then the setup engine is unpacked and started.\r\n");
    const struct {
        const char* Label;
        TBytes Data;
    } cases[] = {
        {"empty", {}},
        {"one byte", {0x41}},
        {"text", Repeated(text, 20000)},
        {"prose fixture", testsupport::ReadFile(testsupport::DataDir() + "/prose.raw")},
        {"records fixture", testsupport::ReadFile(testsupport::DataDir() + "/records.raw")},
        {"leading spaces", Repeated(testsupport::Text(" "), 5000)},
        {"run of 0x00", TBytes(50000, 0x00)},
        {"run of 0xFF", TBytes(50000, 0xFF)},
        {"period 4096", Repeated(RandomBytes(4096, 1), 4 * 4096 + 77)},
        {"period 4097", Repeated(RandomBytes(4097, 2), 4 * 4097 + 77)},
        {"random", RandomBytes(65536, 3)},
        {"32,767 bytes", MixedBytes(32767)},
        {"32,768 bytes", MixedBytes(32768)},
        {"32,769 bytes", MixedBytes(32769)},
        {"own executable", OwnExecutable()},
    };
    for (const auto& c : cases) {
        if (std::string(c.Label) != "empty") {
            ASSERT_FALSE(c.Data.empty()) << c.Label << " has no data";
        }
        for (const TParseMode mode : BothModes) ExpectExactFile(c.Data, mode, c.Label);
    }
}

TEST(EncoderTest, WindowsDllComesBackExactly) {
    const std::string path = LZH_WINE_DLL_DIR "/kernel32.dll";
    if (!testsupport::Exists(path)) GTEST_SKIP() << path << " is not installed";
    const TBytes dll = FilePrefix(path, ExecutableSample);
    for (const TParseMode mode : BothModes) ExpectExactFile(dll, mode, "kernel32.dll");
}

TEST(EncoderTest, OutputIsDeterministicAndTheCostBasedParseIsSmaller) {
    const TBytes exe = OwnExecutable();
    const TBytes costBased = Pack(exe, TParseMode::CostBased);
    const TBytes greedy = Pack(exe, TParseMode::Greedy);
    EXPECT_TRUE(Pack(exe, TParseMode::CostBased) == costBased);
    EXPECT_TRUE(Pack(exe, TParseMode::Greedy) == greedy);
    EXPECT_LT(costBased.size(), greedy.size());
}

// FNV-1a, to compare whole files with a value fixed in the test.
std::uint32_t Fingerprint(const TBytes& bytes) {
    std::uint32_t h = 2166136261u;
    for (const std::uint8_t b : bytes) h = (h ^ b) * 16777619u;
    return h;
}

// The same input gives the same file on every build: these values were taken on
// the host and hold on the win32 build too. They change only when the parse does.
TEST(EncoderTest, OutputIsTheSameOnEveryBuild) {
    const TBytes data = MixedBytes(100000);
    EXPECT_EQ(Fingerprint(Pack(data, TParseMode::CostBased)), 3222816087u);
    EXPECT_EQ(Fingerprint(Pack(data, TParseMode::Greedy)), 1808874395u);
}

TEST(EncoderTest, InputsLargerThanTheSizeFieldAreRefused) {
    const std::uint8_t byte = 0;
    const std::size_t tooLarge = static_cast<std::size_t>(lzh::MaxOriginalSize) + 1;
    for (const TParseMode mode : BothModes) {
        try {
            lzh::EncodeLzh(&byte, tooLarge, mode);
            ADD_FAILURE() << "an input of 2^31 bytes was accepted";
        } catch (const lzh::ElzhException& e) {
            EXPECT_NE(std::string(e.what()).find("2147483648 bytes"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
