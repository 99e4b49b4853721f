// The rules of docs/format.md that a second implementation has to match and
// that no other test states on its own: the order of the header checks, what
// the window's unwritten end reads as, which check a copy that is both cut
// short and too long meets first, the root count around a rebuild, and what a
// writer does with input over the size limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lzh.h"
#include "lzh/bootstrap/driver.h"
#include "lzh/common/errors.h"
#include "lzh/common/format.h"
#include "lzh/common/model.h"
#include "lzh/decompress/memory_codec.h"
#include "support/files.h"
#include "support/stream_builder.h"
#include "support/temp_dir.h"

namespace {

using testsupport::TBytes;
using testsupport::TStreamBuilder;

const std::string NotCompressed = " : NOT A COMPRESSED FILE !";
const std::string ReadError = "Lzrw1 : ERROR READING FROM ";

// The message of the memory form for an image, empty on success.
std::string MemoryMessage(const TBytes& image) {
    try {
        lzh::DecodeLzhImage(image.data(), image.size(), "input");
    } catch (const lzh::ELibraryError& e) {
        return e.what();
    }
    return "";
}

// The C interface's result and message for the same image.
std::pair<int, std::string> CMessage(const TBytes& image) {
    lzh_decoder* d = lzh_decoder_new();
    TBytes out(64);
    std::size_t size = 0;
    const int result = lzh_decode_memory(d, image.data(), image.size(), out.data(), out.size(), &size);
    const std::string message = lzh_decoder_message(d);
    lzh_decoder_free(d);
    return {result, message};
}

// The streaming decoder's result and message, the image given in one piece and
// then, if the stream is still open, the input's end on a call of its own.
std::pair<int, std::string> StreamMessage(const TBytes& image) {
    lzh_decoder* d = lzh_decoder_new();
    TBytes out(64);
    lzh_decode_stream_begin(d);
    lzh_in_buffer in{image.data(), image.size(), 0};
    lzh_out_buffer room{out.data(), out.size(), 0};
    int finished = 0;
    int result = lzh_decode_stream(d, &in, &room, 0, &finished);
    if (result == LZH_OK && finished == 0) result = lzh_decode_stream(d, &in, &room, 1, &finished);
    const std::string message = lzh_decoder_message(d);
    lzh_decoder_free(d);
    return {result, message};
}

// The file driver's message for the same bytes as a file.
std::string FileMessage(const TBytes& image) {
    const testsupport::TTempDir dir;
    lzh::InFileName = dir / "in";
    lzh::OutFileName = dir / "out";
    testsupport::WriteFile(lzh::InFileName, image);
    try {
        lzh::DecompressLzhFile();
    } catch (const lzh::ELibraryError& e) {
        const std::string message = e.what();
        // The driver names its input by its path; the other forms call it "input".
        const std::size_t at = message.find(lzh::InFileName);
        return at == std::string::npos ? message : message.substr(0, at) + "input" + message.substr(at + lzh::InFileName.size());
    }
    return "";
}

TBytes Bytes(std::initializer_list<int> values) {
    TBytes bytes;
    for (int v : values) bytes.push_back(static_cast<std::uint8_t>(v));
    return bytes;
}

// The signature's four bytes come first: fewer than four is a read error, four
// that differ reject the file whatever follows, even when the size field is
// then incomplete; the size field is checked only after a good signature.
TEST(FormatRulesTest, HeaderChecksRunInTheDocumentedOrder) {
    struct TCase {
        const char* what;
        TBytes image;
        std::string message;
    };
    const TCase cases[] = {
        {"empty", {}, ReadError + "input !"},
        {"three bytes of a wrong signature", Bytes({'M', 'Z', 0x90}), ReadError + "input !"},
        {"three bytes of the signature", Bytes({0x21, 0x48, 0x5A}), ReadError + "input !"},
        {"a wrong signature and no size", Bytes({'M', 'Z', 0x90, 0x00}), "Lzrw1 : input" + NotCompressed},
        {"a wrong signature and half a size", Bytes({'M', 'Z', 0x90, 0x00, 0x03, 0x00}), "Lzrw1 : input" + NotCompressed},
        {"the signature in lower case, short", Bytes({'!', 'h', 'z', 'l', 0x01}), "Lzrw1 : input" + NotCompressed},
        {"the signature and half a size", Bytes({0x21, 0x48, 0x5A, 0x4C, 0x01, 0x00}), ReadError + "input !"},
        {"the signature and a negative size", Bytes({0x21, 0x48, 0x5A, 0x4C, 0x00, 0x00, 0x00, 0x80}),
         "Lzrw1 : input" + NotCompressed},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(MemoryMessage(c.image), c.message) << c.what;
        EXPECT_EQ(CMessage(c.image), std::make_pair(int{LZH_ERROR_FORMAT}, c.message)) << c.what;
        EXPECT_EQ(StreamMessage(c.image), std::make_pair(int{LZH_ERROR_FORMAT}, c.message)) << c.what;
        EXPECT_EQ(FileMessage(c.image), c.message) << c.what;
    }
}

// Positions 4036..4095 are not set by the format; this reader finds zero bytes
// there and does not reject a copy that reads them before they are written.
TEST(FormatRulesTest, TheWindowsUnwrittenEndReadsAsZeroBytes) {
    const auto decode = [](const TBytes& image) { return lzh::DecodeLzhImage(image.data(), image.size(), "input"); };
    // The first token, at write position 4036, with offset 4095: each byte is read
    // from the position the copy is about to write.
    EXPECT_EQ(decode(TStreamBuilder().Copy(60, 4095).File(60)), TBytes(60, 0x00));
    // After ten literals (write position 4046) a copy from 4050 on, ahead of the writing.
    TStreamBuilder builder;
    for (int i = 0; i < 10; ++i) builder.Literal('x');
    TBytes expected(10, 'x');
    expected.resize(18, 0x00);
    EXPECT_EQ(decode(builder.Copy(8, 4091).File(18)), expected);
}

// A copy's offset bits are read before its length is checked against the bytes
// still to produce: a stream that ends inside the offset of a copy that would
// also run past OriginalSize is truncated, not overrunning.
TEST(FormatRulesTest, TheOffsetIsReadBeforeTheOverrunCheck) {
    // A 9-bit literal, a copy symbol of at most 9 bits, a 14-bit offset (upper bits 62).
    const TBytes whole = TStreamBuilder().Literal('a').Copy(60, 4000).File(30);
    ASSERT_EQ(whole.size(), lzh::HeaderSize + 4);
    EXPECT_EQ(MemoryMessage(whole), "LZH : Compressed data overruns the original size");
    const TBytes cut(whole.begin(), whole.end() - 1);  // the symbols whole, the offset not
    EXPECT_EQ(MemoryMessage(cut), "LZH : Unexpected end of compressed data");
}

// The root's count is the sum of the leaves' counts. When a rebuild runs they sum
// to 0x8000; halving rounds up, so right after it the root holds 16,384 plus half
// the number of odd leaves (an even number, at most 314): 16,384 to 16,541. The
// update that rebuilt then counts its symbol, so between symbols the root is one
// more: 16,385 to 16,542.
class RebuildRootTest : public ::testing::Test {
   protected:
    void SetUp() override { lzh::InitModel(Model); }

    void Count(int symbol, int times) {
        for (int i = 0; i < times; ++i) lzh::UpdateModel(Model, static_cast<std::int16_t>(symbol));
    }
    int OddLeaves() const {
        int odd = 0;
        for (int p = 0; p < lzh::NodeCount; ++p)
            if (Child[p] >= lzh::NodeCount && Freq[p] % 2 == 1) ++odd;
        return odd;
    }
    // Runs the rebuild on a copy of the model, and the update that rebuilds on the model.
    void ExpectRootsAroundTheRebuild(int symbol, int expectedAfterRebuild) {
        ASSERT_EQ(Freq[lzh::RootPos], lzh::RebuildLimit);
        std::vector<std::uint16_t> freq(Freq, Freq + lzh::FreqEntries);
        std::vector<std::int16_t> child(Child, Child + lzh::ChildEntries);
        std::vector<std::int16_t> parent(Parent, Parent + lzh::ParentEntries);
        lzh::RebuildModel({freq.data(), child.data(), parent.data()});
        EXPECT_EQ(freq[lzh::RootPos], expectedAfterRebuild);
        EXPECT_EQ(freq[lzh::RootPos], 16384 + OddLeaves() / 2);
        lzh::UpdateModel(Model, static_cast<std::int16_t>(symbol));
        EXPECT_EQ(Freq[lzh::RootPos], expectedAfterRebuild + 1);
    }

    std::uint16_t Freq[lzh::FreqEntries] = {};
    std::int16_t Child[lzh::ChildEntries] = {};
    std::int16_t Parent[lzh::ParentEntries] = {};
    const lzh::TModelTables Model{Freq, Child, Parent};
};

TEST_F(RebuildRootTest, NoOddLeafGivesTheLowEnd) {
    for (int s = 0; s < lzh::SymbolCount; ++s) Count(s, 1);  // every leaf at 2
    Count(7, 32454 - lzh::SymbolCount);                     // an even number more, on one leaf
    ASSERT_EQ(OddLeaves(), 0);
    ExpectRootsAroundTheRebuild(7, 16384);
}

TEST_F(RebuildRootTest, EveryLeafOddGivesTheHighEnd) {
    Count(200, 32454);  // every leaf still odd: 313 at 1, one at 32,455
    ASSERT_EQ(OddLeaves(), lzh::SymbolCount);
    ExpectRootsAroundTheRebuild(200, 16541);
}

TEST_F(RebuildRootTest, MixedLeavesLieBetween) {
    for (int i = 0; i < 32454; ++i) Count((i * 7919) % lzh::SymbolCount, 1);
    const int odd = OddLeaves();
    ASSERT_GT(odd, 0);
    ASSERT_LT(odd, lzh::SymbolCount);
    ExpectRootsAroundTheRebuild(3, 16384 + odd / 2);
}

// The header states the size in a signed 32-bit field: a writer refuses input of
// more than 2,147,483,647 bytes outright and writes nothing; it neither cuts it
// nor splits it into several images.
TEST(FormatRulesTest, AWriterRefusesInputOverTheSizeLimit) {
    constexpr std::size_t limit = 2147483647u;
    // (With a 32-bit size_t the bound itself stops fitting below the limit.)
    if (sizeof(std::size_t) > 4) {
        EXPECT_NE(lzh_encode_bound(limit), 0u);
    }
    EXPECT_EQ(lzh_encode_bound(limit + 1), 0u);
    lzh_encoder* e = lzh_encoder_new();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(lzh_encode_stream_begin(e, static_cast<long long>(limit) + 1), LZH_ERROR_LIMIT);
    EXPECT_EQ(lzh_encode_stream_begin(e, -1), LZH_ERROR_LIMIT);
    EXPECT_EQ(lzh_encode_stream_begin(e, static_cast<long long>(limit)), LZH_OK);
    if (sizeof(std::size_t) > 4) {
        // Refused on its size alone, before a byte of it is read.
        const std::uint8_t one = 0;
        std::uint8_t out[64] = {};
        std::size_t written = 99;
        EXPECT_EQ(lzh_encode_memory(e, &one, limit + 1, out, sizeof out, &written), LZH_ERROR_LIMIT);
        EXPECT_EQ(written, 0u);
        EXPECT_EQ(out[0], 0) << "nothing written";
    }
    lzh_encoder_free(e);
}

}  // namespace
