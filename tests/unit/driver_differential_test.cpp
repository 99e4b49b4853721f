// The file driver, whose decoding reads and writes the block buffers in place,
// against the literal reference decoder with one procedure call per byte: the
// same bytes in the output file, or the same error and no output file. The
// streams cross the 32,768-byte input and output blocks and copy from every
// part of the window, the block just written included.
#include <gtest/gtest.h>

#include <filesystem>

#include <random>
#include <string>
#include <vector>

#include "lzh/bootstrap/driver.h"
#include "lzh/compress/encoder.h"
#include "lzh/common/errors.h"
#include "lzh/common/format.h"
#include "lzh/common/header.h"
#include "reference/literal_decoder.h"
#include "support/files.h"
#include "support/memory_procs.h"
#include "support/stream_builder.h"
#include "support/temp_dir.h"

namespace {

using testsupport::TBytes;

struct TOutcome {
    TBytes Output;
    std::string Error;  // empty after success
};

using TMemory = testsupport::TMemoryProcs;

TOutcome DecodeWithReference(const TBytes& file) {
    TMemory::Reset(TBytes(file.begin() + lzh::HeaderSize, file.end()));
    TOutcome outcome;
    try {
        reference::LiteralDecodeLzhStream(lzh::ReadLittleEndian32(file.data() + lzh::SignatureSize), TMemory::Read,
                                          TMemory::Write);
        outcome.Output = TMemory::Out;
    } catch (const lzh::ElzhException& e) {
        outcome.Error = e.what();
    }
    return outcome;
}

TOutcome DecodeWithDriver(const TBytes& file, const testsupport::TTempDir& dir) {
    lzh::InFileName = dir / "in.lzh";
    lzh::OutFileName = dir / "out.bin";
    testsupport::WriteFile(lzh::InFileName, file);
    std::filesystem::remove(lzh::OutFileName);
    TOutcome outcome;
    try {
        lzh::DecompressLzhFile();
        outcome.Output = testsupport::ReadFile(lzh::OutFileName);
    } catch (const lzh::ElzhException& e) {
        outcome.Error = e.what();
        EXPECT_EQ(testsupport::FolderNames(dir.path()), std::vector<std::string>{"in.lzh"})
            << "no output and no temporary file after " << outcome.Error;
    }
    return outcome;
}

TBytes FileOf(std::int32_t originalSize, const TBytes& bitstream) {
    TBytes file(lzh::HeaderSize);
    lzh::WriteLittleEndian32(file.data(), lzh::LzhSignature);
    lzh::WriteLittleEndian32(file.data() + lzh::SignatureSize, static_cast<std::uint32_t>(originalSize));
    file.insert(file.end(), bitstream.begin(), bitstream.end());
    return file;
}

void ExpectSameOutcome(const TBytes& file, const testsupport::TTempDir& dir, const std::string& what) {
    const TOutcome reference = DecodeWithReference(file);
    const TOutcome driver = DecodeWithDriver(file, dir);
    ASSERT_EQ(driver.Error, reference.Error) << what;
    ASSERT_EQ(driver.Output.size(), reference.Output.size()) << what;
    ASSERT_TRUE(driver.Output == reference.Output) << what;
}

TEST(DriverDifferentialTest, RandomBitstreamsDecodeAlikeThroughTheDriver) {
    // Random bits are mostly copies from anywhere in the window; bitstreams of up
    // to 40,000 bytes give outputs of up to about 200,000 bytes. The sizes asked
    // for fall short of, near and beyond what each bitstream holds.
    std::mt19937 rng(7);
    const testsupport::TTempDir dir;
    for (int round = 0; round < 40; ++round) {
        TBytes bitstream(static_cast<std::size_t>(rng() % 40000));
        for (auto& b : bitstream) b = static_cast<std::uint8_t>(rng());
        const auto size = static_cast<std::int32_t>(rng() % 200000);
        ExpectSameOutcome(FileOf(size, bitstream), dir, "round " + std::to_string(round));
    }
}

TEST(DriverDifferentialTest, CompressorOutputDecodesAlikeThroughTheDriver) {
    // Runs of repeated text between stretches of noise: copies with short and far
    // offsets on both sides of each output block edge, and a bitstream longer than
    // one input block.
    std::mt19937 rng(11);
    TBytes data;
    while (data.size() < 150000) {
        if (rng() % 3 == 0) {
            for (int n = 0; n < 700; ++n) data.push_back(static_cast<std::uint8_t>(rng()));
        } else {
            const std::size_t back = data.size() < 5000 ? data.size() : 1 + rng() % 4096;
            for (std::size_t n = 0, from = data.size() - back; n < 400 && back > 0; ++n)
                data.push_back(data[from + n % back]);
            data.push_back(static_cast<std::uint8_t>('a' + rng() % 26));
        }
    }
    const TBytes file = lzh::EncodeLzh(data.data(), data.size());
    ASSERT_GT(file.size(), static_cast<std::size_t>(lzh::IoBlockSize) + lzh::HeaderSize);
    const testsupport::TTempDir dir;
    ExpectSameOutcome(file, dir, "whole file");
    EXPECT_TRUE(DecodeWithDriver(file, dir).Output == data);
    // Cut inside the second input block: the same error at the same point.
    ExpectSameOutcome(TBytes(file.begin(), file.begin() + lzh::IoBlockSize + 1000), dir, "cut file");
}

TEST(DriverDifferentialTest, CopiesAtAnOutputBlockEdgeReadTheBytesBefore) {
    // The first copies of the second output block reach back into the first one,
    // up to the byte written 4,096 bytes earlier; others straddle the edge itself.
    const testsupport::TTempDir dir;
    for (const int before : {lzh::IoBlockSize, lzh::IoBlockSize - 30}) {
        testsupport::TStreamBuilder builder;
        for (int i = 0; i < before; ++i) builder.Literal(static_cast<std::uint8_t>(i * 7 + i / 251));
        builder.Copy(60, lzh::MaxOffset).Copy(60, 4000).Copy(3, 0).Literal('z').Copy(60, 100);
        const TBytes file = builder.File(before + 184);
        ExpectSameOutcome(file, dir, std::to_string(before) + " bytes before the copies");
        EXPECT_EQ(DecodeWithDriver(file, dir).Output.size(), static_cast<std::size_t>(before + 184));
    }
}

}  // namespace
