// Damaged packed files: every strict prefix of a packed file fails (as
// truncated, or as a short header read when the header itself is cut) and none
// crashes; a single flipped bit either fails cleanly or decodes to exactly the
// header's OriginalSize bytes, with the same result as the literal reference
// decoder. The packed files are the start of a real executable (the lzh tool
// built beside these tests), the repository's golden files and, when present,
// the shared vectors. Big files are sampled: all header cuts, the cuts near the
// end, where the last token's bits lie, and cuts spread over the rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "lzh/decompress/decoder_messages.h"
#include "lzh/bootstrap/driver.h"
#include "lzh/compress/encoder.h"
#include "lzh/common/errors.h"
#include "lzh/common/format.h"
#include "lzh/common/header.h"
#include "lzh/decompress/memory_codec.h"
#include "lzh/decompress/messages.h"
#include "reference/literal_decoder.h"
#include "support/files.h"
#include "support/memory_procs.h"
#include "support/temp_dir.h"

namespace {

using testsupport::TBytes;

constexpr const char* ImageName = "packed";
// Enough of the executable for its headers, code and data to be typical, and
// small enough for many decodes under a sanitizer and under Wine.
constexpr std::size_t ExecutableSliceSize = 192 * 1024;

struct TPacked {
    std::string Name;
    TBytes File;
};

const std::vector<TPacked>& PackedSamples() {
    static const std::vector<TPacked> samples = [] {
        std::vector<TPacked> packed;
        TBytes exe = testsupport::ReadFile(LZH_REAL_EXECUTABLE);
        exe.resize(std::min(exe.size(), ExecutableSliceSize));
        packed.push_back({"lzh tool executable", lzh::EncodeLzh(exe.data(), exe.size())});
        for (const char* name : {"prose.lzh", "records.lzh"})
            packed.push_back({name, testsupport::ReadFile(testsupport::DataDir() + "/" + name)});
        return packed;
    }();
    return samples;
}

std::vector<TPacked> SharedVectors() {
    std::vector<TPacked> vectors;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(testsupport::VectorDir(), ec))
        if (entry.path().extension() == ".lzh")
            vectors.push_back({entry.path().filename().string(), testsupport::ReadFile(entry.path().string())});
    return vectors;
}

std::string Describe(const lzh::ELibraryError& e) { return std::string(e.ClassName()) + ": " + e.what(); }

// What decoding the first `length` bytes of an image gives: its bytes, or its error.
struct TOutcome {
    TBytes Output;
    std::string Error;
};

TOutcome Decode(const TBytes& file, std::size_t length) {
    TOutcome outcome;
    try {
        outcome.Output = lzh::DecodeLzhImage(file.data(), length, ImageName);
    } catch (const lzh::ELibraryError& e) {
        outcome.Error = Describe(e);
    }
    return outcome;
}

using TReferenceStreams = testsupport::TMemoryProcs;

TOutcome ReferenceDecode(const TBytes& file) {
    TOutcome outcome;
    try {
        const std::int32_t size = lzh::CheckLzhHeader(file.data(), file.size(), ImageName);
        TReferenceStreams::Reset(TBytes(file.begin() + lzh::HeaderSize, file.end()));
        reference::LiteralDecodeLzhStream(size, TReferenceStreams::Read, TReferenceStreams::Write);
        outcome.Output = TReferenceStreams::Out;
    } catch (const lzh::ELibraryError& e) {
        outcome.Error = Describe(e);
    }
    return outcome;
}

std::string ExpectedCutFailure(std::size_t length) {
    return length < lzh::HeaderSize ? "ELzrw1Exception: " + lzh::ReadCountMessage(ImageName)
                                    : "ElzhException: " + std::string(lzh::TruncatedMessage);
}

// All cuts when few, else the header cuts, the last `tail` cuts and `spread` between.
std::vector<std::size_t> CutLengths(std::size_t size, std::size_t tail, std::size_t spread) {
    std::vector<std::size_t> cuts;
    if (size <= 2048) {
        for (std::size_t n = 0; n < size; ++n) cuts.push_back(n);
        return cuts;
    }
    for (std::size_t n = 0; n <= lzh::HeaderSize; ++n) cuts.push_back(n);
    for (std::size_t k = 1; k <= spread; ++k)
        cuts.push_back(lzh::HeaderSize + (size - lzh::HeaderSize) * k / (spread + 1));
    for (std::size_t n = size - tail; n < size; ++n) cuts.push_back(n);
    return cuts;
}

TEST(TruncationTest, EveryStrictPrefixOfAPackedFileFails) {
    for (const TPacked& packed : PackedSamples()) {
        ASSERT_TRUE(Decode(packed.File, packed.File.size()).Error.empty()) << packed.Name << " decodes whole";
        for (const std::size_t length : CutLengths(packed.File.size(), 32, 32))
            EXPECT_EQ(Decode(packed.File, length).Error, ExpectedCutFailure(length))
                << packed.Name << " cut to " << length << " of " << packed.File.size() << " bytes";
    }
}

TEST(TruncationTest, StrictPrefixesOfTheSharedVectorsFail) {
    const std::vector<TPacked> vectors = SharedVectors();
    if (vectors.empty()) GTEST_SKIP() << "no vectors in " << testsupport::VectorDir();
    for (const TPacked& packed : vectors) {
        const std::size_t size = packed.File.size();
        for (const std::size_t length : {std::size_t{lzh::HeaderSize}, size / 2, size - 2, size - 1}) {
            if (length >= size) continue;
            EXPECT_EQ(Decode(packed.File, length).Error, ExpectedCutFailure(length))
                << packed.Name << " cut to " << length << " of " << size << " bytes";
        }
    }
}

TEST(TruncationTest, CutFilesFailThroughTheDriverAndLeaveTheEarlierOutput) {
    const testsupport::TTempDir dir;
    lzh::InFileName = dir / "Setup.ex_";
    lzh::OutFileName = dir / "Setup.exe";
    const TBytes& file = PackedSamples().front().File;
    for (const std::size_t length :
         {std::size_t{0}, std::size_t{7}, std::size_t{8}, file.size() / 2, file.size() - 1}) {
        testsupport::WriteFile(lzh::InFileName, TBytes(file.begin(), file.begin() + static_cast<long>(length)));
        testsupport::WriteFile(lzh::OutFileName, testsupport::Text("older output"));
        EXPECT_EQ(lzh::TryDecompressLzhFile(), -1) << length;
        EXPECT_EQ(testsupport::ReadFile(lzh::OutFileName), testsupport::Text("older output")) << length;
        EXPECT_EQ(testsupport::FolderNames(dir.path()).size(), 2u) << length << ": no temporary file left";
    }
}

// The outcome of one damaged file: a clean failure, or exactly OriginalSize
// bytes; and the same as the reference decoder's.
void ExpectCleanOutcome(const TBytes& damaged, const std::string& what) {
    const TOutcome decoded = Decode(damaged, damaged.size());
    const TOutcome expected = ReferenceDecode(damaged);
    EXPECT_EQ(decoded.Error, expected.Error) << what;
    EXPECT_TRUE(decoded.Output == expected.Output) << what;
    if (decoded.Error.empty()) {
        const auto originalSize =
            static_cast<std::size_t>(lzh::ReadLittleEndian32(damaged.data() + lzh::SignatureSize));
        EXPECT_EQ(decoded.Output.size(), originalSize) << what;
    }
}

void ExpectCleanOutcomesOfRandomFlips(const TPacked& packed, int flips, std::mt19937& rng) {
    const std::size_t bits = packed.File.size() * 8;
    for (int round = 0; round < flips; ++round) {
        const std::size_t bit = rng() % bits;
        TBytes damaged = packed.File;
        damaged[bit / 8] = static_cast<std::uint8_t>(damaged[bit / 8] ^ (0x80 >> (bit % 8)));
        ExpectCleanOutcome(damaged, packed.Name + ", bit " + std::to_string(bit));
    }
}

TEST(TruncationTest, SingleBitFlipsFailCleanlyOrDecodeToOriginalSize) {
    std::mt19937 rng(5);
    for (const TPacked& packed : PackedSamples()) ExpectCleanOutcomesOfRandomFlips(packed, 24, rng);
}

TEST(TruncationTest, SingleBitFlipsInTheSmallerSharedVectorsFailCleanlyOrDecodeToOriginalSize) {
    const std::vector<TPacked> vectors = SharedVectors();
    if (vectors.empty()) GTEST_SKIP() << "no vectors in " << testsupport::VectorDir();
    std::mt19937 rng(6);
    for (const TPacked& packed : vectors)
        if (packed.File.size() <= 64 * 1024) ExpectCleanOutcomesOfRandomFlips(packed, 4, rng);
}

TEST(TruncationTest, HeaderBitFlipsFailCleanlyOrDecodeToOriginalSize) {
    const TPacked& packed = PackedSamples()[1];
    for (std::size_t bit = 0; bit < lzh::HeaderSize * 8; ++bit) {
        TBytes damaged = packed.File;
        damaged[bit / 8] = static_cast<std::uint8_t>(damaged[bit / 8] ^ (1 << (bit % 8)));
        ExpectCleanOutcome(damaged, packed.Name + ", header bit " + std::to_string(bit));
    }
}

TEST(TruncationTest, FlippedFilesThroughTheDriverFailWithoutOutputOrDecodeExactly) {
    const testsupport::TTempDir dir;
    lzh::InFileName = dir / "Setup.ex_";
    lzh::OutFileName = dir / "Setup.exe";
    std::mt19937 rng(9);
    const TBytes& file = PackedSamples().front().File;
    for (int round = 0; round < 6; ++round) {
        const std::size_t bit = lzh::HeaderSize * 8 + rng() % ((file.size() - lzh::HeaderSize) * 8);
        TBytes damaged = file;
        damaged[bit / 8] = static_cast<std::uint8_t>(damaged[bit / 8] ^ (0x80 >> (bit % 8)));
        testsupport::WriteFile(lzh::InFileName, damaged);
        std::filesystem::remove(lzh::OutFileName);
        if (lzh::TryDecompressLzhFile() == 1) {
            EXPECT_EQ(testsupport::ReadFile(lzh::OutFileName).size(), ExecutableSliceSize) << bit;
        } else {
            EXPECT_FALSE(testsupport::Exists(lzh::OutFileName)) << bit;
        }
    }
}

}  // namespace
