// The file forms of both directions (lzh_decode_file, lzh_encode_file) by what
// stands at the output's path: a file that a failure keeps as it was (a failed
// write, flush or close included), a device or FIFO that is written into and
// never replaced, the input itself, which is refused.
#include "lzh.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "lzh/fileio/file_io_test_access.h"
#include "support/c_objects.h"
#include "support/files.h"
#include "support/temp_dir.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace {

using lzh::fileio::testaccess::TCall;
using testsupport::TBytes;

// Fixed bytes that mix compressible and less regular stretches: in every 251 bytes the first 120
// are letters from 'a' to 'g', the rest the low byte of the index. Index 300 gives 300 % 251 = 49,
// so 'a' + 300 % 7 = 'g'; index 400 gives 149, so the byte 400 - 256 = 144.
TBytes Sample() {
    TBytes bytes(100000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 251 < 120 ? 'a' + i % 7 : i);
    return bytes;
}

TBytes Packed(const TBytes& plain) {
    const testsupport::TEncoderPtr e(lzh_encoder_new());
    // The buffer starts at the encoder's upper bound for this size and is cut to the bytes really
    // written below.
    TBytes image(lzh_encode_bound(plain.size()));
    size_t size = 0;
    // EXPECT, because gtest's ASSERT macros return without a value and so do not compile in a
    // function that returns one.
    EXPECT_EQ(lzh_encode_memory(e.get(), plain.data(), plain.size(), image.data(), image.size(), &size), LZH_OK);
    image.resize(size);
    return image;
}

// One direction of the file form: its input's bytes and what its output must hold.
struct TDirection {
    const char* name;
    TBytes input;
    TBytes output;
    // Takes the input path, then the output path, and returns the LZH result code.
    std::function<int(const std::string&, const std::string&)> run;
};

// The encoder's file output is compared with the image of the memory form, so both forms must
// produce identical bytes. Every run makes its own decoder or encoder, so a failed run leaves no
// state in the next one's object.
std::vector<TDirection> Directions() {
    const TBytes plain = Sample();
    const TBytes packed = Packed(plain);
    return {
        {"decode", packed, plain,
         [](const std::string& in, const std::string& out) {
             const testsupport::TDecoderPtr d(lzh_decoder_new());
             return lzh_decode_file(d.get(), in.c_str(), out.c_str());
         }},
        {"encode", plain, packed,
         [](const std::string& in, const std::string& out) {
             const testsupport::TEncoderPtr e(lzh_encoder_new());
             return lzh_encode_file(e.get(), in.c_str(), out.c_str());
         }},
    };
}

class FileFormsTest : public ::testing::Test {
   protected:
    // Injected faults live outside the fixture, so they are cleared here too, even if a test ends
    // early.
    void TearDown() override { lzh::fileio::testaccess::ClearFaults(); }
    testsupport::TTempDir Dir;
};

TEST_F(FileFormsTest, AFailureAtAnyStepKeepsTheEarlierFileAndLeavesNothingBehind) {
    struct TFault {
        const char* what;
        TCall call;
        // Which call of that kind fails, counted from 1.
        int nth;
    };
    const TFault faults[] = {
        {"the first write fails", TCall::Write, 1},
        {"the flush fails", TCall::Flush, 1},
        {"the close fails", TCall::Close, 1},
    };
    for (const TDirection& direction : Directions()) {
        const std::string in = Dir / "input", out = Dir / "output";
        testsupport::WriteFile(in, direction.input);
        for (const TFault& fault : faults) {
            SCOPED_TRACE(std::string(direction.name) + ": " + fault.what);
            // Written anew for each fault, so every round starts with the same earlier content.
            testsupport::WriteFile(out, testsupport::Text("the earlier file"));
            lzh::fileio::testaccess::ClearFaults();
            lzh::fileio::testaccess::InjectFault(fault.call, fault.nth);
            EXPECT_EQ(direction.run(in, out), LZH_ERROR_IO);
            // Cleared before the checks, so that a fault that was not used up cannot reach later
            // file calls.
            lzh::fileio::testaccess::ClearFaults();
            EXPECT_EQ(testsupport::ReadFile(out), testsupport::Text("the earlier file"));
            // A temporary file left behind would show up as a third name.
            EXPECT_EQ(testsupport::FolderNames(Dir.path()), (std::vector<std::string>{"input", "output"}));
        }
        SCOPED_TRACE(direction.name);
        EXPECT_EQ(direction.run(in, out), LZH_OK);
        // EXPECT_TRUE on a comparison keeps a failure from printing 100,000 bytes.
        EXPECT_TRUE(testsupport::ReadFile(out) == direction.output);
        EXPECT_EQ(direction.run(in, in), LZH_ERROR_IO) << "the input as the output";
        EXPECT_TRUE(testsupport::ReadFile(in) == direction.input);
        std::filesystem::remove(out);
    }
}

#if !defined(_WIN32)
bool IsCharacterDevice(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a link put in the device's place counts as a change, as does
    // a regular file or a missing one.
    return lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

TEST_F(FileFormsTest, DevicesAreWrittenIntoAndNeverReplaced) {
    if (!IsCharacterDevice("/dev/null") || !IsCharacterDevice("/dev/full")) GTEST_SKIP() << "no /dev/null or /dev/full";
    for (const TDirection& direction : Directions()) {
        SCOPED_TRACE(direction.name);
        const std::string in = Dir / "input";
        testsupport::WriteFile(in, direction.input);
        EXPECT_EQ(direction.run(in, "/dev/null"), LZH_OK);
        // Writes to /dev/full fail for lack of space, so the error has to come back from a real
        // write.
        EXPECT_EQ(direction.run(in, "/dev/full"), LZH_ERROR_IO) << "a full device";
        EXPECT_TRUE(IsCharacterDevice("/dev/null"));
        EXPECT_TRUE(IsCharacterDevice("/dev/full"));
    }
}

TEST_F(FileFormsTest, AFifoIsWrittenIntoAndStaysAFifo) {
    for (const TDirection& direction : Directions()) {
        SCOPED_TRACE(direction.name);
        const std::string in = Dir / "input", fifo = Dir / "fifo";
        testsupport::WriteFile(in, direction.input);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // The reader ends when the writer closes its end: the event this test waits for.
        TBytes read;
        // Opening a FIFO blocks until its other end is opened too, so reading and writing on one
        // thread would hang.
        std::thread reader([&] { read = testsupport::ReadFile(fifo); });
        EXPECT_EQ(direction.run(in, fifo), LZH_OK);
        // The join must come before the comparison: until then the other thread may still be
        // filling the buffer.
        reader.join();
        EXPECT_TRUE(read == direction.output);
        struct stat st {};
        EXPECT_TRUE(lstat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
        EXPECT_EQ(testsupport::FolderNames(Dir.path()), (std::vector<std::string>{"fifo", "input"}));
        // Without this, mkfifo would fail in the second direction because the name is taken.
        std::filesystem::remove(fifo);
    }
}
#endif

TEST_F(FileFormsTest, EncodingRefusesInputsItCannotState) {
    const testsupport::TEncoderPtr e(lzh_encoder_new());
    const std::string out = Dir / "out";
    EXPECT_EQ(lzh_encode_file(e.get(), (Dir / "missing").c_str(), out.c_str()), LZH_ERROR_IO);
    EXPECT_EQ(std::string(lzh_encoder_message(e.get())),
              "Lzrw1 : Inputfile " + (Dir / "missing") + " not found !");
    // A folder can be named as input but not encoded.
    EXPECT_EQ(lzh_encode_file(e.get(), Dir.path().string().c_str(), out.c_str()), LZH_ERROR_IO);
    EXPECT_EQ(lzh_encode_file(e.get(), nullptr, out.c_str()), LZH_ERROR_ARGUMENT);
    // The null encoder alone must cause this refusal; the paths are not null.
    EXPECT_EQ(lzh_encode_file(nullptr, out.c_str(), out.c_str()), LZH_ERROR_ARGUMENT);
    EXPECT_FALSE(testsupport::Exists(out));
#if !defined(_WIN32)
    if (IsCharacterDevice("/dev/zero")) {
        // The header states the size ahead of the data, and /dev/zero has no end from which to
        // learn it.
        EXPECT_EQ(lzh_encode_file(e.get(), "/dev/zero", out.c_str()), LZH_ERROR_IO) << "a size not known beforehand";
        EXPECT_EQ(std::string(lzh_encoder_message(e.get())), "Lzrw1 : Inputfile /dev/zero is not a regular file !");
    }
#endif
    EXPECT_EQ(testsupport::FolderNames(Dir.path()), std::vector<std::string>{});
}

}  // namespace
