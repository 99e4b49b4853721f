// The block reader and writer at the edges of their 32,768-byte blocks.
#include "lzh/decompress/block_io.h"

#include <gtest/gtest.h>

#include <vector>

#include "lzh/bootstrap/driver.h"
#include "lzh/common/errors.h"
#include "lzh/fileio/file_io.h"
#include "lzh/common/format.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

using namespace lzh;
using testsupport::TBytes;

// Gives each test its own buffers and folder behind the shared block state that the reader and
// writer work on.
class BlockIoTest : public ::testing::Test {
   protected:
    void SetUp() override {
        BlockState().InBuffer = In.data();
        BlockState().OutBuffer = Out.data();
        ResetBlockState();
    }
    // Runs before the members are destroyed, so the files are closed before Dir removes its folder
    // and the shared state no longer carries this test's handles.
    void TearDown() override {
        TBlockState& block = BlockState();
        if (block.InHandle != fileio::InvalidHandle) fileio::FileClose(block.InHandle);
        if (block.OutHandle != fileio::InvalidHandle) fileio::FileClose(block.OutHandle);
        block = TBlockState{};
    }

    void OpenInput(const TBytes& content) {
        testsupport::WriteFile(Dir / "in.bin", content);
        InFileName = Dir / "in.bin";
        BlockState().InHandle = fileio::FileOpenRead(InFileName);
        ASSERT_NE(BlockState().InHandle, fileio::InvalidHandle);
    }
    void CreateOutput() {
        OutFileName = Dir / "out.bin";
        BlockState().OutHandle = fileio::FileCreate(OutFileName);
        ASSERT_NE(BlockState().OutHandle, fileio::InvalidHandle);
    }
    // Bytes in the file so far; the size is read without opening it, which its share mode forbids.
    std::size_t WrittenSize() { return static_cast<std::size_t>(std::filesystem::file_size(OutFileName)); }
    // Marks the handle invalid so that TearDown does not close it a second time.
    void CloseOutput() {
        fileio::FileClose(BlockState().OutHandle);
        BlockState().OutHandle = fileio::InvalidHandle;
    }

    // Starts from 99, a count no one-byte read can give, so a reader that leaves actual unset is
    // noticed.
    std::uint16_t ReadOne(std::uint8_t& byte) {
        std::uint16_t actual = 99;
        ReadInputBlock(&byte, 1, actual);
        return actual;
    }
    void WriteOne(std::uint8_t byte) {
        std::uint16_t actual = 0;
        WriteOutputBlock(&byte, 1, actual);
        EXPECT_EQ(actual, 1);
    }
    // A call with no data and count 0 asks the writer to put out what it still holds.
    void Flush() {
        std::uint16_t ignored = 0;
        WriteOutputBlock(nullptr, 0, ignored);
    }

    testsupport::TTempDir Dir;
    std::vector<std::uint8_t> In = std::vector<std::uint8_t>(IoBufferSize);
    std::vector<std::uint8_t> Out = std::vector<std::uint8_t>(IoBufferSize);
};

TEST_F(BlockIoTest, ReaderDeliversAWholeBlockThenReportsTheEndEveryTime) {
    TBytes content(IoBlockSize);
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 31 + 7);
    OpenInput(content);
    for (std::size_t i = 0; i < content.size(); ++i) {
        std::uint8_t byte = 0;
        ASSERT_EQ(ReadOne(byte), 1) << i;
        ASSERT_EQ(byte, content[i]) << i;
        // InCount is the size of the loaded block, not what is left of it, so it stays the same
        // for all 32,768 bytes.
        ASSERT_EQ(BlockState().InCount, IoBlockSize) << "one block read";
    }
    // The end is asked for repeatedly because a decoder reading ahead may call again after the
    // first count of 0.
    for (int again = 0; again < 3; ++again) {
        std::uint8_t byte = 0;
        EXPECT_EQ(ReadOne(byte), 0);
    }
}

TEST_F(BlockIoTest, ReaderRefillsAcrossBlocksAndHandsOutPartialRequests) {
    TBytes content(IoBlockSize + 5);
    // Mixing in the high byte makes the 256-byte stretches differ, so data taken from the wrong
    // block shows: index 3 gives 0x03, index 0x8003 gives 0x83.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i ^ (i >> 8));
    OpenInput(content);
    std::vector<std::uint8_t> got(IoBlockSize);
    std::uint16_t actual = 0;
    ReadInputBlock(got.data(), 3, actual);
    EXPECT_EQ(actual, 3);
    // After the first 3 bytes, 32,765 remain in the first block, so this request takes those and 3
    // of the second block's 5, leaving 2.
    ReadInputBlock(got.data(), static_cast<std::uint16_t>(IoBlockSize), actual);
    EXPECT_EQ(actual, IoBlockSize);
    EXPECT_EQ(TBytes(got.begin(), got.end()), TBytes(content.begin() + 3, content.begin() + 3 + IoBlockSize));
    ReadInputBlock(got.data(), 10, actual);
    EXPECT_EQ(actual, 2) << "the last two bytes of the file";
    EXPECT_EQ(got[0], content[IoBlockSize + 3]);
}

TEST_F(BlockIoTest, WriterWritesFullBlocksOnlyWhenTheNextByteArrives) {
    CreateOutput();
    for (int i = 0; i < IoBlockSize; ++i) WriteOne(static_cast<std::uint8_t>(i));
    EXPECT_EQ(WrittenSize(), 0u) << "32,768 bytes wait for the flush";
    // The buffer is full, so this byte forces the block out and then waits alone until Flush.
    WriteOne(0xAB);
    EXPECT_EQ(WrittenSize(), static_cast<std::size_t>(IoBlockSize)) << "the 32,769th byte writes one block";
    Flush();
    // The file must be closed before ReadFile can open it.
    CloseOutput();
    const TBytes written = testsupport::ReadFile(OutFileName);
    ASSERT_EQ(written.size(), static_cast<std::size_t>(IoBlockSize) + 1);
    EXPECT_EQ(written.back(), 0xAB);
    EXPECT_EQ(written[1000], static_cast<std::uint8_t>(1000));
}

// With nothing held, the flush must neither throw nor change the file's size.
TEST_F(BlockIoTest, FlushOfNothingPassesTheCheck) {
    CreateOutput();
    Flush();
    EXPECT_EQ(WrittenSize(), 0u);
}

// Opens no files: the names are only text for the messages, which shows that the read check takes
// InFileName and the write check OutFileName.
TEST_F(BlockIoTest, CountChecksNameTheirFiles) {
    InFileName = "C:\\in.lz";
    OutFileName = "C:\\out.bin";
    EXPECT_NO_THROW(CheckReadCount(4, 4));
    try {
        CheckReadCount(3, 4);
        // Reached only if the check did not throw, so a missing exception fails the test.
        FAIL();
    } catch (const ELzrw1Exception& e) {
        EXPECT_STREQ(e.what(), "Lzrw1 : ERROR READING FROM C:\\in.lz !");
    }
    try {
        // A negative count, not just a short one, must be refused too.
        CheckWriteCount(-1, 10);
        FAIL();
    } catch (const ELzrw1Exception& e) {
        EXPECT_STREQ(e.what(), "Lzrw1 : ERROR WRITING TO C:\\out.bin !");
    }
}

}  // namespace
