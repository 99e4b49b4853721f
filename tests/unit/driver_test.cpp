// The file driver: every failure row with what it leaves at OutFileName, the
// mends for damaged headers and streams, and recovery after a failure.
#include "lzh/bootstrap/driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lzh/common/errors.h"
#include "lzh/fileio/file_io.h"
#include "support/c_objects.h"
#include "support/files.h"
#include "support/stream_builder.h"
#include "support/temp_dir.h"

namespace {

using testsupport::HeaderBytes;
using testsupport::TBytes;
using testsupport::TStreamBuilder;

// Points the driver's global file names into a temporary folder and gives the tests a common way
// to run it. A test writes the input, and where needed an earlier output, then calls the throwing
// entry through Failure or the quiet one directly, and last looks at what is on disk. GoogleTest
// builds a new fixture object per test, so files and the folder are not shared between tests.
class DriverTest : public ::testing::Test {
   protected:
    // The driver takes no path arguments: both names are globals and must be set before a call.
    // Setting them here also undoes a redirected OutFileName from an earlier test.
    void SetUp() override {
        lzh::InFileName = Dir / "Setup.ex_";
        lzh::OutFileName = Dir / "Setup.exe";
    }

    void GivenInput(const TBytes& bytes) { testsupport::WriteFile(lzh::InFileName, bytes); }
    void GivenOldOutput() { testsupport::WriteFile(lzh::OutFileName, testsupport::Text("old setup engine")); }
    // Reads whatever OutFileName names at the time of the call, so a test that redirects it also
    // redirects this check.
    TBytes Output() const { return testsupport::ReadFile(lzh::OutFileName); }
    bool OutputExists() const { return testsupport::Exists(lzh::OutFileName); }

    // The failure's class and message; the result of the quiet entry must agree.
    std::string Failure() {
        // Stays in place when nothing is thrown, so an unexpected success shows up as a readable
        // mismatch.
        std::string what = "no error";
        try {
            lzh::DecompressLzhFile();
        } catch (const lzh::ELibraryError& e) {
            // Caught through the base class; ClassName tells ELzrw1Exception from ElzhException.
            // An exception outside ELibraryError escapes and fails the test.
            what = std::string(e.ClassName()) + ": " + e.what();
        }
        return what;
    }

    testsupport::TTempDir Dir;
};

TEST_F(DriverTest, DecodesAFileAndReturnsOne) {
    // The second argument of Copy is the distance less one: 1 reaches two bytes back, so the 50
    // copied bytes go on alternating M and Z. With the two literals that makes the 52 bytes
    // declared, or 26 pairs.
    const TBytes file = TStreamBuilder().Literal('M').Literal('Z').Copy(50, 1).File(52);
    GivenInput(file);
    GivenOldOutput();
    EXPECT_EQ(lzh::TryDecompressLzhFile(), 1);
    TBytes expected;
    for (int i = 0; i < 26; ++i) expected.insert(expected.end(), {'M', 'Z'});
    EXPECT_EQ(Output(), expected);
    EXPECT_EQ(testsupport::ReadFile(lzh::InFileName), file) << "the input is unchanged";
}

TEST_F(DriverTest, EmptyOriginalSizeGivesAnEmptyFile) {
    // A header with size 0 and no bitstream behind it is a complete file, not a truncated one.
    GivenInput(HeaderBytes(0x4C5A4821, 0));
    EXPECT_EQ(lzh::TryDecompressLzhFile(), 1);
    // Stops here if the file is missing, since an absent output and an empty one must not be
    // confused.
    ASSERT_TRUE(OutputExists());
    EXPECT_TRUE(Output().empty());
}

// Failures after the output was created delete it, an earlier file included.
TEST_F(DriverTest, HeaderAndStreamFailuresKeepAnEarlierOutputAndLeaveNoFileBehind) {
    const std::string in = lzh::InFileName;
    struct TCase {
        const char* what;
        TBytes input;
        std::string failure;
    };
    // The rows follow the order of the checks: signature, size, then stream. 0x80000000 and
    // 0xFFFFFFFF are negative as signed 32-bit sizes and fail as headers, while 0x7FFFFFFF is the
    // largest positive one, passes, and fails for want of stream data. In the last row one literal
    // and a copy of 60 make 61 bytes against a declared 30.
    const TCase cases[] = {
        {"empty file", {}, "ELzrw1Exception: Lzrw1 : ERROR READING FROM " + in + " !"},
        {"not compressed", testsupport::Text("MZ plain executable"),
         "ELzrw1Exception: Lzrw1 : " + in + " : NOT A COMPRESSED FILE !"},
        {"lower-case signature", testsupport::Text("!hzl\x05\x00\x00\x00"),
         "ELzrw1Exception: Lzrw1 : " + in + " : NOT A COMPRESSED FILE !"},
        {"signature only", HeaderBytes(0x4C5A4821, 0), ""},
        {"short size field", TBytes{0x21, 0x48, 0x5A, 0x4C, 0x01, 0x00},
         "ELzrw1Exception: Lzrw1 : ERROR READING FROM " + in + " !"},
        {"negative size", HeaderBytes(0x4C5A4821, 0x80000000u),
         "ELzrw1Exception: Lzrw1 : " + in + " : NOT A COMPRESSED FILE !"},
        {"size -1", HeaderBytes(0x4C5A4821, 0xFFFFFFFFu),
         "ELzrw1Exception: Lzrw1 : " + in + " : NOT A COMPRESSED FILE !"},
        {"no bitstream for 2 GB", HeaderBytes(0x4C5A4821, 0x7FFFFFFF),
         "ElzhException: LZH : Unexpected end of compressed data"},
        {"copy past the size", TStreamBuilder().Literal('a').Copy(60, 0).File(30),
         "ElzhException: LZH : Compressed data overruns the original size"},
    };
    // Taken by value because the table is const and one row is completed inside the loop.
    for (TCase c : cases) {
        if (std::string(c.what) == "signature only") {
            // Four bytes keep the valid signature and drop the size field, so the expected failure
            // is a read error, not a wrong signature.
            c.input.resize(4);
            c.failure = "ELzrw1Exception: Lzrw1 : ERROR READING FROM " + in + " !";
        }
        GivenInput(c.input);
        GivenOldOutput();
        EXPECT_EQ(Failure(), c.failure) << c.what;
        EXPECT_EQ(Output(), testsupport::Text("old setup engine")) << c.what;
        EXPECT_EQ(lzh::TryDecompressLzhFile(), -1) << c.what;
        EXPECT_EQ(Output(), testsupport::Text("old setup engine")) << c.what;
        // The exact folder listing also catches a leftover temporary file, which the content
        // checks would miss.
        EXPECT_EQ(testsupport::FolderNames(Dir.path()), (std::vector<std::string>{"Setup.ex_", "Setup.exe"})) << c.what;
        // Repeats the failure with no earlier output, where nothing may appear at that name.
        std::filesystem::remove(lzh::OutFileName);
        EXPECT_EQ(lzh::TryDecompressLzhFile(), -1) << c.what;
        EXPECT_EQ(testsupport::FolderNames(Dir.path()), std::vector<std::string>{"Setup.ex_"}) << c.what;
    }
}

TEST_F(DriverTest, MissingInputLeavesTheOutputUntouched) {
    GivenOldOutput();
    EXPECT_EQ(Failure(), "ELzrw1Exception: Lzrw1 : Inputfile " + lzh::InFileName + " not found !");
    EXPECT_EQ(lzh::TryDecompressLzhFile(), -1);
    EXPECT_EQ(Output(), testsupport::Text("old setup engine"));
    std::remove(lzh::OutFileName.c_str());
    EXPECT_EQ(lzh::TryDecompressLzhFile(), -1);
    EXPECT_FALSE(OutputExists()) << "no output is created";
}

// Inputs are opened for shared reading: another reader of the same file, in
// this process or another, does not stop a decompression.
TEST_F(DriverTest, InputOpenForReadingElsewhereIsReadAsWell) {
    GivenInput(TStreamBuilder().Literal('x').File(1));
    const lzh::fileio::TFileHandle holder = lzh::fileio::FileOpenRead(lzh::InFileName);
    ASSERT_NE(holder, lzh::fileio::InvalidHandle);
    EXPECT_EQ(lzh::TryDecompressLzhFile(), 1);
    EXPECT_EQ(Output(), TBytes{'x'});
    // The close must still succeed, which shows that the driver worked on a handle of its own.
    EXPECT_TRUE(lzh::fileio::FileClose(holder));
}

TEST_F(DriverTest, OutputInAMissingFolderFails) {
    GivenInput(TStreamBuilder().Literal('x').File(1));
    // The input is valid here, so the failure can come from the output path alone.
    lzh::OutFileName = Dir / "no-such-folder";
    lzh::OutFileName += (Dir / "").back();  // the platform's separator
    lzh::OutFileName += "Setup.exe";
    EXPECT_EQ(Failure(), "ELzrw1Exception: Lzrw1 : Outputfile " + lzh::OutFileName + " can not be opened !");
    EXPECT_EQ(lzh::TryDecompressLzhFile(), -1);
}

TEST_F(DriverTest, OutputThatIsTheInputLeavesTheInputIntact) {
    const TBytes file = TStreamBuilder().Literal('x').Copy(30, 0).File(31);
    GivenInput(file);
    // The same file under its own name, and (where links can be made here) through a
    // symbolic and a hard link: the open input is never emptied.
    std::vector<std::string> sameFile = {lzh::InFileName};
#ifndef _WIN32
    // The links have other names than the input but lead to the same file, so comparing path
    // strings would not be enough to protect it.
    std::filesystem::create_symlink(lzh::InFileName, Dir / "symbolic.exe");
    std::filesystem::create_hard_link(lzh::InFileName, Dir / "hard.exe");
    sameFile.push_back(Dir / "symbolic.exe");
    sameFile.push_back(Dir / "hard.exe");
#endif
    for (const std::string& output : sameFile) {
        lzh::OutFileName = output;
        EXPECT_EQ(Failure(), "ELzrw1Exception: Lzrw1 : Outputfile " + output + " can not be opened !") << output;
        EXPECT_EQ(lzh::TryDecompressLzhFile(), -1) << output;
        // Compared after both entries have run, since opening the output for writing could already
        // have truncated the input.
        EXPECT_EQ(testsupport::ReadFile(lzh::InFileName), file) << output;
    }
}

TEST_F(DriverTest, OutputsAcrossTheBlockEdgesAreWhole) {
    // One below, at and one above 32768, then one past twice that.
    for (int size : {32767, 32768, 32769, 65537}) {
        TStreamBuilder builder;
        TBytes expected;
        // The step is in the body because a pass adds either 1 byte or 61.
        for (int i = 0; i < size;) {
            // i * 13 alone repeats every 256 bytes; the shifted term changes the pattern every
            // 512. At 0 the byte is 0, at 512 it is 1.
            const auto b = static_cast<std::uint8_t>(i * 13 + (i >> 9));
            builder.Literal(b);
            expected.push_back(b);
            ++i;
            // Above 300 the 201 bytes of reach exist, and the second condition keeps the total
            // exactly at size. The first copy comes at i = 303 and takes bytes 102 to 161; after
            // that, three literals separate the copies.
            if (i > 300 && i + 60 <= size && i % 3 == 0) {
                builder.Copy(60, 200);
                // The vector grows with each push, so the fixed distance of 201 moves the source
                // forward as a decoder would.
                for (int k = 0; k < 60; ++k) expected.push_back(expected[expected.size() - 201]);
                i += 60;
            }
        }
        GivenInput(builder.File(size));
        ASSERT_EQ(lzh::TryDecompressLzhFile(), 1) << size;
        EXPECT_EQ(Output(), expected) << size;
    }
}

}  // namespace

// The caller's own files: decoded into, flushed and left open; a failure
// leaves both open and names the same files as the file form's messages.
TEST(DriverBetweenTest, DecodesBetweenTheCallersFilesAndLeavesThemOpen) {
    const testsupport::TTempDir dir;
    // The data goes through handles, but the names are still needed: the failure message quotes
    // InFileName. They are set before the table, which builds its expected text from them.
    lzh::InFileName = dir / "Setup.ex_";
    lzh::OutFileName = dir / "Setup.exe";
    struct TCase {
        const char* what;
        TBytes input;
        std::string failure;
    };
    const TCase cases[] = {
        {"a good stream", TStreamBuilder().Literal('O').Literal('K').File(2), ""},
        {"not compressed", testsupport::Text("plain text here"),
         "ELzrw1Exception: Lzrw1 : " + lzh::InFileName + " : NOT A COMPRESSED FILE !"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::WriteFile(lzh::InFileName, c.input);
        // Clears the output of the previous row; on the first pass there is nothing to remove,
        // which is not an error.
        std::filesystem::remove(lzh::OutFileName);
        const lzh::fileio::TFileHandle input = lzh::fileio::FileOpenRead(lzh::InFileName);
        const lzh::fileio::TFileHandle output = lzh::fileio::FileCreate(lzh::OutFileName);
        ASSERT_NE(input, lzh::fileio::InvalidHandle);
        ASSERT_NE(output, lzh::fileio::InvalidHandle);
        std::string failure;
        try {
            EXPECT_EQ(lzh::DecompressLzhBetween(input, output), 1);
        } catch (const lzh::ELibraryError& e) {
            failure = std::string(e.ClassName()) + ": " + e.what();
        }
        // An empty text means that the call returned normally.
        EXPECT_EQ(failure, c.failure);
        // Still open: one more byte goes through the caller's handle.
        const std::uint8_t extra = '!';
        EXPECT_EQ(lzh::fileio::FileWrite(output, &extra, 1), 1);
        lzh::fileio::FileClose(input);
        lzh::fileio::FileClose(output);
        if (c.failure.empty()) {
            // The extra byte lands right behind the decoded "OK", so the handle was left
            // positioned at the end of the output.
            EXPECT_EQ(testsupport::ReadFile(lzh::OutFileName), testsupport::Text("OK!"));
        }
    }
}
