// The file driver against injected faults: reads that fail or come up short,
// writes that fail or are short (a full disk) on the first block, a middle
// block and the final flush, and allocations that fail. Every failure must
// raise its error, make the quiet entry return -1, leave an earlier output as it
// was and no temporary file behind, and give back every buffer, table and handle.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "lzh/decompress/decoder_messages.h"
#include "lzh/bootstrap/driver.h"
#include "lzh/compress/encoder.h"
#include "lzh/common/errors.h"
#include "lzh/fileio/file_io.h"
#include "lzh/fileio/file_io_test_access.h"
#include "lzh/decompress/messages.h"
#include "support/allocation_faults.h"
#include "support/files.h"
#include "support/open_files.h"
#include "support/temp_dir.h"

namespace {

using lzh::fileio::testaccess::TCall;
using testsupport::TBytes;

// Three and a half output blocks from a bitstream of more than two input
// blocks: bytes that hardly compress, with some runs for the copies.
const TBytes& Original() {
    static const TBytes data = [] {
        std::mt19937 rng(7);
        TBytes bytes(3 * 32768 + 16000);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = i % 1000 < 900 ? static_cast<std::uint8_t>(rng()) : static_cast<std::uint8_t>(i / 1000);
        return bytes;
    }();
    return data;
}

const TBytes& Packed() {
    static const TBytes packed = lzh::EncodeLzh(Original().data(), Original().size());
    return packed;
}

class DriverFaultsTest : public ::testing::Test {
   protected:
    void SetUp() override {
        ASSERT_GT(Packed().size(), 8u + 2 * 32768u) << "the bitstream spans more than two blocks";
        lzh::InFileName = Dir / "Setup.ex_";
        lzh::OutFileName = Dir / "Setup.exe";
        testsupport::WriteFile(lzh::InFileName, Packed());
    }
    void TearDown() override {
        lzh::fileio::testaccess::ClearFaults();
        testsupport::FailArrayAllocation(0);
    }

    void GivenOldOutput() { testsupport::WriteFile(lzh::OutFileName, OldOutput); }

    // The earlier output byte for byte, and no file beside the input and it.
    void ExpectOldOutputAlone(const std::string& what) const {
        EXPECT_EQ(testsupport::ReadFile(lzh::OutFileName), OldOutput) << what;
        EXPECT_EQ(testsupport::FolderNames(Dir.path()), (std::vector<std::string>{"Setup.ex_", "Setup.exe"})) << what;
    }

    // The failure's class and message, or "no error".
    static std::string Failure() {
        try {
            lzh::DecompressLzhFile();
        } catch (const lzh::ELibraryError& e) {
            return std::string(e.ClassName()) + ": " + e.what();
        }
        return "no error";
    }

    // The input is closed again.
    static bool InputClosed() { return !testsupport::HeldOpen(lzh::InFileName); }

    // File and array allocation calls of one clean decompression.
    struct TCallCounts {
        int Reads, Writes, Arrays;
    };
    TCallCounts CleanRun() {
        lzh::fileio::testaccess::ClearFaults();
        testsupport::FailArrayAllocation(0);
        EXPECT_EQ(lzh::TryDecompressLzhFile(), 1);
        const TCallCounts counts{lzh::fileio::testaccess::CallsMade(TCall::Read),
                                 lzh::fileio::testaccess::CallsMade(TCall::Write), testsupport::ArrayAllocationsMade()};
        EXPECT_TRUE(testsupport::ReadFile(lzh::OutFileName) == Original());
        return counts;
    }

    const TBytes OldOutput = testsupport::Text("older setup engine");
    testsupport::TTempDir Dir;
};

TEST_F(DriverFaultsTest, FileFaultsFailCleanly) {
    const TCallCounts clean = CleanRun();
    // Reads: signature, OriginalSize, four blocks, and one more that finds the end,
    // since the decoder's look-ahead asks past the last byte. Writes: three full
    // blocks, then the final flush.
    ASSERT_EQ(clean.Reads, 2 + 4 + 1);
    ASSERT_EQ(clean.Writes, 4);
    const std::string in = lzh::InFileName;
    const std::string readCount = "ELzrw1Exception: " + lzh::ReadCountMessage(in);
    const std::string blockRead = "ELzrw1Exception: " + lzh::BlockReadMessage(in);
    const std::string write = "ELzrw1Exception: " + lzh::WriteMessage(lzh::OutFileName);
    struct TCase {
        const char* what;
        TCall call;
        int nth;
        std::int32_t limit;  // -1: the call fails
        std::string failure;
    };
    const TCase cases[] = {
        {"signature read fails", TCall::Read, 1, -1, readCount},
        {"signature read short", TCall::Read, 1, 3, readCount},
        {"size read fails", TCall::Read, 2, -1, readCount},
        {"size read short", TCall::Read, 2, 0, readCount},
        {"first block read fails", TCall::Read, 3, -1, blockRead},
        {"middle block read fails", TCall::Read, 4, -1, blockRead},
        {"read after the last block fails", TCall::Read, clean.Reads, -1, blockRead},
        // A block read that returns nothing before the real end: that request gets
        // no byte, and the decoder fails as truncated rather than decode a zero
        // byte in the middle of the stream (later requests would read on).
        {"middle block read delivers nothing", TCall::Read, 4, 0,
         "ElzhException: " + std::string(lzh::TruncatedMessage)},
        {"first block write fails", TCall::Write, 1, -1, write},
        {"first block write short", TCall::Write, 1, 1000, write},
        {"first block write takes nothing", TCall::Write, 1, 0, write},
        {"middle block write fails", TCall::Write, 2, -1, write},
        {"middle block write short", TCall::Write, 2, 32767, write},
        {"final flush fails", TCall::Write, clean.Writes, -1, write},
        {"final flush short", TCall::Write, clean.Writes, 10, write},
    };
    const long liveArrays = testsupport::LiveArrayAllocations();
    for (const TCase& c : cases) {
        for (const bool quiet : {false, true}) {
            GivenOldOutput();
            lzh::fileio::testaccess::ClearFaults();
            lzh::fileio::testaccess::InjectFault(c.call, c.nth, c.limit);
            if (quiet)
                EXPECT_EQ(lzh::TryDecompressLzhFile(), -1) << c.what;
            else
                EXPECT_EQ(Failure(), c.failure) << c.what;
            ExpectOldOutputAlone(c.what);
            EXPECT_TRUE(InputClosed()) << c.what;
            EXPECT_EQ(testsupport::LiveArrayAllocations(), liveArrays) << c.what << ": buffers and tables given back";
        }
    }
    EXPECT_EQ(CleanRun().Writes, clean.Writes) << "a call after the failures starts clean";
}

// Short reads are not failures: the reader asks again for the rest of the block.
TEST_F(DriverFaultsTest, ShortBlockReadsDecodeExactly) {
    for (const int nth : {3, 4, 5}) {
        lzh::fileio::testaccess::ClearFaults();
        lzh::fileio::testaccess::InjectFault(TCall::Read, nth, 1);
        EXPECT_EQ(lzh::TryDecompressLzhFile(), 1) << nth;
        EXPECT_TRUE(testsupport::ReadFile(lzh::OutFileName) == Original()) << nth;
    }
}

TEST_F(DriverFaultsTest, AllocationFailuresFailCleanly) {
    const TCallCounts clean = CleanRun();
    // The driver's two block buffers come first; the decoder's work tables follow.
    ASSERT_GE(clean.Arrays, 3);
    const long liveArrays = testsupport::LiveArrayAllocations();
    for (int nth = 1; nth <= clean.Arrays; ++nth) {
        const bool buffer = nth <= 2;
        const std::string expected = buffer ? "ELzrw1Exception: " + std::string(lzh::NoBufferMemoryMessage)
                                            : "ElzhException: " + std::string(lzh::NoTableMemoryMessage);
        for (const bool quiet : {false, true}) {
            GivenOldOutput();
            testsupport::FailArrayAllocation(nth);
            const std::string failure = quiet ? std::to_string(lzh::TryDecompressLzhFile()) : Failure();
            testsupport::FailArrayAllocation(0);  // the checks below use file streams, which allocate arrays
            EXPECT_EQ(failure, quiet ? "-1" : expected) << nth;
            ExpectOldOutputAlone("allocation " + std::to_string(nth) + (buffer ? " (a buffer)" : " (a table)"));
            EXPECT_TRUE(InputClosed()) << nth;
            EXPECT_EQ(testsupport::LiveArrayAllocations(), liveArrays) << nth;
        }
    }
}

// A real disk that fills up while the driver writes (LZH_SMALL_DISK names a
// 100 KiB tmpfs that the test run mounts when it can): the write that reaches
// the end comes up short, the next one fails. A filler file leaves just enough
// room for the end to come in the final flush, a middle block or the first one;
// in the last case an earlier output takes the last page and stays as it was.
TEST_F(DriverFaultsTest, FillingDiskFailsAndLeavesNoFileBehind) {
    const char* disk = std::getenv("LZH_SMALL_DISK");
    if (disk == nullptr || !std::filesystem::is_directory(disk)) GTEST_SKIP() << "no small disk (needs root)";
    constexpr std::size_t DiskSize = 100 * 1024;
    ASSERT_GT(Original().size(), DiskSize);
    const std::string filler = std::string(disk) + "/filler";
    lzh::OutFileName = std::string(disk) + "/Setup.exe";
    struct TCase {
        const char* what;
        std::size_t fillerSize;
        int lastWrite;  // the write that hits the end of the disk
        bool oldOutput;
    };
    const TCase cases[] = {
        {"final flush short", 0, 4, false},
        {"middle block short", DiskSize - 2 * 32768 + 4096, 2, false},
        {"first block short", DiskSize - 4096, 1, false},
        {"first block refused", DiskSize, 1, false},
        {"first block refused, an earlier output kept", DiskSize - 4096, 1, true},
    };
    for (const TCase& c : cases) {
        testsupport::WriteFile(filler, TBytes(c.fillerSize, 0xEE));
        ASSERT_EQ(std::filesystem::file_size(filler), c.fillerSize) << c.what;
        if (c.oldOutput) GivenOldOutput();
        const std::vector<std::string> before = testsupport::FolderNames(disk);
        lzh::fileio::testaccess::ClearFaults();
        EXPECT_EQ(Failure(), "ELzrw1Exception: " + lzh::WriteMessage(lzh::OutFileName)) << c.what;
        EXPECT_EQ(lzh::fileio::testaccess::CallsMade(TCall::Write), c.lastWrite) << c.what;
        EXPECT_EQ(testsupport::FolderNames(disk), before) << c.what;
        EXPECT_EQ(lzh::TryDecompressLzhFile(), -1) << c.what;
        EXPECT_EQ(testsupport::FolderNames(disk), before) << c.what;
        if (c.oldOutput) {
            EXPECT_EQ(testsupport::ReadFile(lzh::OutFileName), OldOutput) << c.what;
        }
        EXPECT_TRUE(InputClosed()) << c.what;
        std::filesystem::remove(filler);
        std::filesystem::remove(lzh::OutFileName);
    }
}

#ifndef _WIN32
// An output that is a link (here to a device that refuses every write) is
// replaced by the decoded file, never written through.
TEST_F(DriverFaultsTest, AnOutputLinkIsReplacedNotWrittenThrough) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    std::filesystem::create_symlink("/dev/full", lzh::OutFileName);
    EXPECT_EQ(Failure(), "no error");
    EXPECT_FALSE(std::filesystem::is_symlink(lzh::OutFileName));
    EXPECT_TRUE(testsupport::ReadFile(lzh::OutFileName) == Original());
    EXPECT_TRUE(InputClosed());
}
#endif

}  // namespace
