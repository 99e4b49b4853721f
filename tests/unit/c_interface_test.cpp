// The C interface: results and messages of the memory and file forms for good
// and malformed images, the capacity check before any write, the header probe,
// the compressor's bound, and null arguments.
#include "lzh.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/c_objects.h"
#include "support/files.h"
#include "support/stream_builder.h"
#include "support/temp_dir.h"

namespace {

using testsupport::TBytes;
using testsupport::TStreamBuilder;

using testsupport::HeaderBytes;
using testsupport::TDecoderPtr;

// One image with the result both forms must give. The file test derives its message from
// memoryMessage.
struct TCase {
    const char* what;
    TBytes image;
    int result;
    std::string memoryMessage;  // "input" stands for the image in the memory form
};

// The stated sizes decide the outcome: one literal and a copy of 10 make the 11 bytes of "good",
// while "overrun" would make 61 against a stated 30. The signature 0x4C5A4821 is stored low byte
// first, as 21 48 5A 4C, which the "short size field" row spells out before breaking off one byte
// into the size.
std::vector<TCase> Cases() {
    const std::string notCompressed = " : NOT A COMPRESSED FILE !";
    return {
        {"good", TStreamBuilder().Literal('O').Copy(10, 0).File(11), LZH_OK, ""},
        {"empty original", HeaderBytes(0x4C5A4821, 0), LZH_OK, ""},
        {"empty image", {}, LZH_ERROR_FORMAT, "Lzrw1 : ERROR READING FROM input !"},
        {"plain bytes", testsupport::Text("MZ plain"), LZH_ERROR_FORMAT, "Lzrw1 : input" + notCompressed},
        {"short size field", TBytes{0x21, 0x48, 0x5A, 0x4C, 0x01}, LZH_ERROR_FORMAT,
         "Lzrw1 : ERROR READING FROM input !"},
        {"negative size", HeaderBytes(0x4C5A4821, 0x80000000u), LZH_ERROR_FORMAT, "Lzrw1 : input" + notCompressed},
        {"truncated", HeaderBytes(0x4C5A4821, 100), LZH_ERROR_FORMAT, "LZH : Unexpected end of compressed data"},
        {"overrun", TStreamBuilder().Literal('a').Copy(60, 0).File(30), LZH_ERROR_FORMAT,
         "LZH : Compressed data overruns the original size"},
    };
}

// A single decoder runs through the whole table, so a message or state left by a malformed image
// would show in the cases after it.
TEST(CInterfaceTest, MemoryFormResultsAndMessages) {
    const TDecoderPtr d(lzh_decoder_new());
    ASSERT_NE(d, nullptr);
    for (const TCase& c : Cases()) {
        // Room for more than any size stated in the table, the largest being 100, so that no case
        // can fail for capacity.
        TBytes out(200, 0xEE);
        // Neither 0 nor the size of a good case, so a call that leaves it alone fails the check in
        // both branches.
        std::size_t size = 999;
        EXPECT_EQ(lzh_decode_memory(d.get(), c.image.data(), c.image.size(), out.data(), out.size(), &size), c.result)
            << c.what;
        EXPECT_EQ(lzh_decoder_message(d.get()), c.memoryMessage) << c.what;
        if (c.result == LZH_OK) {
            EXPECT_EQ(static_cast<long long>(size), lzh_original_size(c.image.data(), c.image.size())) << c.what;
        } else {
            EXPECT_EQ(size, 0u) << c.what;
        }
    }
}

// Runs the same table through files. Here a failure must also leave the folder as it was, with the
// earlier output intact.
TEST(CInterfaceTest, FileFormResultsAndMessagesNameThePaths) {
    const testsupport::TTempDir dir;
    const std::string in = dir / "member.da_";
    const std::string out = dir / "member.dat";
    const TDecoderPtr d(lzh_decoder_new());
    for (const TCase& c : Cases()) {
        testsupport::WriteFile(in, c.image);
        // Written again for each case, since a good case before it has replaced the content.
        testsupport::WriteFile(out, testsupport::Text("old"));
        EXPECT_EQ(lzh_decode_file(d.get(), in.c_str(), out.c_str()), c.result) << c.what;
        std::string expected = c.memoryMessage;
        // Only messages that begin with "Lzrw1" name the image; those of the bitstream begin with
        // "LZH" and are the same in both forms. The 5 is the length of "input", so "ERROR READING
        // FROM input !" becomes the same text with the path of member.da_ in its place.
        if (expected.rfind("Lzrw1", 0) == 0) expected.replace(expected.find("input"), 5, in);
        EXPECT_EQ(lzh_decoder_message(d.get()), expected) << c.what;
        if (c.result != LZH_OK) {
            EXPECT_EQ(testsupport::ReadFile(out), testsupport::Text("old")) << c.what << ": kept after a failure";
        }
        EXPECT_EQ(testsupport::FolderNames(dir.path()), (std::vector<std::string>{"member.da_", "member.dat"}))
            << c.what << ": no temporary file left";
    }
    // A missing input is an I/O error, not a format error, and needs the file left by the last
    // case out of the way.
    std::filesystem::remove(in);
    EXPECT_EQ(lzh_decode_file(d.get(), in.c_str(), out.c_str()), LZH_ERROR_IO);
    EXPECT_EQ(lzh_decoder_message(d.get()), "Lzrw1 : Inputfile " + in + " not found !");
}

TEST(CInterfaceTest, AFolderAsInputIsAnIoErrorThatSaysSo) {
    const testsupport::TTempDir dir;
    const std::string folder = dir / "folder.lzh";
    const std::string out = dir / "out.bin";
    std::filesystem::create_directory(folder);
    testsupport::WriteFile(out, testsupport::Text("old"));
    const TDecoderPtr d(lzh_decoder_new());
    EXPECT_EQ(lzh_decode_file(d.get(), folder.c_str(), out.c_str()), LZH_ERROR_IO);
    EXPECT_EQ(lzh_decoder_message(d.get()), "Lzrw1 : Inputfile " + folder + " is a folder !");
    EXPECT_EQ(testsupport::ReadFile(out), testsupport::Text("old"));
}

// The input is a good image, so the failure can only come from the output. The listing at the end
// also shows that no temporary file stays beside the folder.
TEST(CInterfaceTest, AFolderAsOutputFailsAndStays) {
    const testsupport::TTempDir dir;
    const std::string in = dir / "in.lzh";
    const std::string folder = dir / "folder";
    testsupport::WriteFile(in, TStreamBuilder().Literal('x').File(1));
    std::filesystem::create_directory(folder);
    const TDecoderPtr d(lzh_decoder_new());
    EXPECT_EQ(lzh_decode_file(d.get(), in.c_str(), folder.c_str()), LZH_ERROR_IO);
    EXPECT_EQ(lzh_decoder_message(d.get()), "Lzrw1 : Outputfile " + folder + " can not be opened !");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(testsupport::FolderNames(dir.path()), (std::vector<std::string>{"folder", "in.lzh"}));
}

TEST(CInterfaceTest, SharedVectorsDecodeExactlyInMemory) {
    const TDecoderPtr d(lzh_decoder_new());
    int decoded = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(testsupport::VectorDir(), ec)) {
        // A copy, because replace_extension changes the path in place, and the .lzh path is still
        // needed to read the image. The condition below changes it only for .lzh entries; after
        // that raw names the expected bytes.
        std::filesystem::path raw = entry.path();
        if (entry.path().extension() != ".lzh" || !std::filesystem::exists(raw.replace_extension(".raw"))) continue;
        const TBytes image = testsupport::ReadFile(entry.path().string());
        const TBytes expected = testsupport::ReadFile(raw.string());
        // Exactly the expected size, so this also covers a buffer with no byte to spare.
        TBytes out(expected.size());
        std::size_t size = 0;
        ASSERT_EQ(lzh_decode_memory(d.get(), image.data(), image.size(), out.data(), out.size(), &size), LZH_OK)
            << entry.path() << ": " << lzh_decoder_message(d.get());
        EXPECT_EQ(size, expected.size());
        EXPECT_TRUE(out == expected) << entry.path();
        ++decoded;
    }
    // Without vectors the loop checks nothing, and a skip says so where a pass would hide it.
    if (decoded == 0) GTEST_SKIP() << "no vectors in " << testsupport::VectorDir();
}

// The image states 41 bytes, a literal and a copy of 40, so a buffer of 40 is one short and a
// buffer of 41 is just enough. The null size pointer is allowed in both calls.
TEST(CInterfaceTest, TooSmallABufferIsRefusedBeforeAnythingIsWritten) {
    const TBytes image = TStreamBuilder().Literal('x').Copy(40, 0).File(41);
    const TDecoderPtr d(lzh_decoder_new());
    TBytes out(40, 0xEE);
    EXPECT_EQ(lzh_decode_memory(d.get(), image.data(), image.size(), out.data(), out.size(), nullptr),
              LZH_ERROR_CAPACITY);
    EXPECT_EQ(lzh_decoder_message(d.get()), std::string("Lzrw1 : output : 41 bytes do not fit in 40 !"));
    // The filling is intact in all 40 bytes, so the refusal came from the stated size and not from
    // running into the end of the buffer.
    EXPECT_EQ(out, TBytes(40, 0xEE));
    out.resize(41);
    EXPECT_EQ(lzh_decode_memory(d.get(), image.data(), image.size(), out.data(), out.size(), nullptr), LZH_OK);
    EXPECT_EQ(lzh_decoder_message(d.get()), std::string()) << "a success clears the message";
}

TEST(CInterfaceTest, OriginalSizeReadsOnlyValidHeaders) {
    const TBytes good = HeaderBytes(0x4C5A4821, 556008);
    EXPECT_EQ(lzh_original_size(good.data(), good.size()), 556008);
    // One byte less than the 8 of a header: 4 of signature and 4 of size.
    EXPECT_EQ(lzh_original_size(good.data(), 7), -1);
    EXPECT_EQ(lzh_original_size(nullptr, 8), -1);
    const TBytes negative = HeaderBytes(0x4C5A4821, 0xFFFFFFFFu);
    EXPECT_EQ(lzh_original_size(negative.data(), negative.size()), -1);
    const TBytes lower = testsupport::Text("!hzl\x01\x00\x00\x00");
    EXPECT_EQ(lzh_original_size(lower.data(), lower.size()), -1);
}

// Each input goes through both parses with the same encoder and decoder, and each image is tried
// in a buffer of the bound, in one a byte too small, and back through the decoder.
TEST(CInterfaceTest, EncodedImagesFitTheBoundAndComeBack) {
    TBytes incompressible(70000);
    std::uint32_t x = 12345;
    // The top byte of a linear congruential generator that wraps at 32 bits. The fixed seed gives
    // the same data on every run.
    for (std::uint8_t& b : incompressible) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    const TDecoderPtr d(lzh_decoder_new());
    lzh_encoder* e = lzh_encoder_new();
    ASSERT_NE(e, nullptr);
    for (const TBytes& data : {TBytes{}, testsupport::Text("abcabcabcabc"), incompressible}) {
        for (const lzh_parse parse : {LZH_PARSE_COST_BASED, LZH_PARSE_GREEDY}) {
            ASSERT_EQ(lzh_encoder_set_parse(e, parse), LZH_OK);
            // No larger than the bound, so the LZH_OK below is itself the proof that the bound
            // suffices for this input and parse.
            TBytes packed(lzh_encode_bound(data.size()));
            std::size_t size = 0;
            ASSERT_EQ(lzh_encode_memory(e, data.data(), data.size(), packed.data(), packed.size(), &size), LZH_OK);
            ASSERT_GT(size, 0u);
            // Starts at 1 so that the 0 expected after the refusal must have been written by the
            // call.
            std::size_t tooSmall = 1;
            // Aims at the same buffer that the decode below reads, so the round trip also needs
            // the refused call to leave a whole image there.
            EXPECT_EQ(lzh_encode_memory(e, data.data(), data.size(), packed.data(), size - 1, &tooSmall),
                      LZH_ERROR_CAPACITY)
                << "too small a buffer";
            EXPECT_EQ(tooSmall, 0u);
            TBytes back(data.size());
            std::size_t backSize = 1;
            EXPECT_EQ(lzh_decode_memory(d.get(), packed.data(), size, back.data(), back.size(), &backSize), LZH_OK);
            EXPECT_TRUE(back == data);
        }
    }
    lzh_encoder_free(e);
    // One more than the largest signed 32-bit size, which the header can't state; the bound is
    // then 0. The cast comes before the addition, which would overflow in int.
    EXPECT_EQ(lzh_encode_bound(static_cast<std::size_t>(0x7FFFFFFF) + 1), 0u);
}

// Every decode call here has one null among its required arguments. The null size pointer at the
// end is not the cause, as other tests pass it and succeed.
TEST(CInterfaceTest, NullArgumentsAreRefused) {
    const TDecoderPtr d(lzh_decoder_new());
    std::uint8_t out[4];
    EXPECT_EQ(lzh_decode_memory(nullptr, out, 4, out, 4, nullptr), LZH_ERROR_ARGUMENT);
    EXPECT_EQ(lzh_decode_memory(d.get(), nullptr, 4, out, 4, nullptr), LZH_ERROR_ARGUMENT);
    EXPECT_EQ(lzh_decode_memory(d.get(), out, 4, nullptr, 4, nullptr), LZH_ERROR_ARGUMENT);
    EXPECT_EQ(lzh_decode_file(d.get(), nullptr, "x"), LZH_ERROR_ARGUMENT);
    EXPECT_EQ(lzh_decode_file(nullptr, "x", "y"), LZH_ERROR_ARGUMENT);
    // A null decoder must not read as a success, whose message is the empty string.
    EXPECT_STRNE(lzh_decoder_message(nullptr), "");
    lzh_decoder_free(nullptr);
}

}  // namespace
