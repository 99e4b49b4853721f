// The token decoder through its BlockIoProc interface: window start content,
// overlapping copies, the far end of the window, the end of the input and the
// size checks.
#include "lzh/bootstrap/driver.h"
#include "lzh/decompress/decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "lzh/common/errors.h"
#include "lzh/decompress/memory_codec.h"
#include "support/stream_builder.h"

namespace {

using testsupport::TStreamBuilder;
using TBytes = std::vector<std::uint8_t>;

// Procedures over memory that also count the decoder's calls.
struct TProcs {
    static inline TBytes Input;
    static inline std::size_t InPos = 0;
    static inline int ReadCalls = 0;
    static inline TBytes Output;

    static void Reset(TBytes input) {
        Input = std::move(input);
        InPos = 0;
        ReadCalls = 0;
        Output.clear();
    }
    static void Read(std::uint8_t* buffer, std::uint16_t count, std::uint16_t& actual) {
        EXPECT_EQ(count, 1);
        ++ReadCalls;
        actual = 0;
        if (InPos < Input.size()) {
            *buffer = Input[InPos++];
            actual = 1;
        }
    }
    static void Write(std::uint8_t* buffer, std::uint16_t count, std::uint16_t& actual) {
        EXPECT_EQ(count, 1);
        Output.push_back(*buffer);
        actual = count;
    }
};

TBytes Decode(const TBytes& file) { return lzh::DecodeLzhImage(file.data(), file.size(), "test.lzh"); }

std::string DecodeError(const TBytes& file) {
    try {
        Decode(file);
    } catch (const lzh::ElzhException& e) {
        return e.what();
    }
    return "no error";
}

TEST(DecoderTest, NothingIsReadOrWrittenForZeroOrNegativeSizes) {
    for (std::int32_t size : {0, -1, INT32_MIN}) {
        TProcs::Reset({0xFF, 0xFF});
        lzh::DecodeLzhStream(size, TProcs::Read, TProcs::Write);
        EXPECT_EQ(TProcs::ReadCalls, 0) << size;
        EXPECT_TRUE(TProcs::Output.empty()) << size;
    }
}

TEST(DecoderTest, LiteralsAndCopiesReadTheWindowAsWritten) {
    // "abc", then a copy of 6 with offset 2 (3 back: overlaps its own output),
    // then a copy of 60 with offset 0 right after a literal: that literal 60 times.
    const TBytes file =
        TStreamBuilder().Literal('a').Literal('b').Literal('c').Copy(6, 2).Literal('z').Copy(60, 0).File(70);
    TBytes expected{'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'z'};
    expected.insert(expected.end(), 60, 'z');
    EXPECT_EQ(Decode(file), expected);
}

TEST(DecoderTest, CopiesFromTheUnwrittenWindowYieldSpaces) {
    // A stream may open with a copy: the window starts as 4036 spaces.
    const TBytes file = TStreamBuilder().Copy(60, 100).Literal('x').Copy(5, 4000).File(66);
    TBytes expected(60, ' ');
    expected.push_back('x');
    expected.insert(expected.end(), 5, ' ');
    EXPECT_EQ(Decode(file), expected);
}

TEST(DecoderTest, OffsetOf4095ReadsTheByteWritten4096Earlier) {
    TStreamBuilder builder;
    TBytes expected;
    for (int i = 0; i < 4096; ++i) {
        const auto b = static_cast<std::uint8_t>((i * 7 + i / 13) & 0xFF);
        builder.Literal(b);
        expected.push_back(b);
    }
    builder.Copy(10, 4095);
    for (int k = 0; k < 10; ++k) expected.push_back(expected[static_cast<std::size_t>(k)]);
    EXPECT_EQ(Decode(builder.File(4106)), expected);
}

TEST(DecoderTest, TruncatedBitstreamIsAnErrorAtTheFirstMissingBit) {
    // No bitstream at all, a claim of 2 GB: fails at once, before anything is written.
    TProcs::Reset({});
    EXPECT_THROW(lzh::DecodeLzhStream(INT32_MAX, TProcs::Read, TProcs::Write), lzh::ElzhException);
    EXPECT_TRUE(TProcs::Output.empty());
    EXPECT_LE(TProcs::ReadCalls, 2);

    // A real stream cut anywhere before its end fails; the whole stream decodes.
    TStreamBuilder builder;
    for (int i = 0; i < 200; ++i) builder.Literal(static_cast<std::uint8_t>(i * 37));
    builder.Copy(40, 17);
    const TBytes file = builder.File(240);
    EXPECT_EQ(Decode(file).size(), 240u);
    for (std::size_t cut = 8; cut < file.size(); ++cut) {
        const TBytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_EQ(DecodeError(prefix), "LZH : Unexpected end of compressed data") << "cut at " << cut;
    }
}

TEST(DecoderTest, BytesAfterTheBitstreamAreIgnored) {
    TBytes file = TStreamBuilder().Literal('q').Copy(20, 0).File(21);
    const TBytes plain = Decode(file);
    file.insert(file.end(), {0xFF, 0x00, 0xAA});
    EXPECT_EQ(Decode(file), plain);
}

TEST(DecoderTest, CopyPastTheOriginalSizeIsAnOverrun) {
    const TBytes file = TStreamBuilder().Literal('a').Copy(60, 0).File(2);
    TProcs::Reset(TBytes(file.begin() + 8, file.end()));
    EXPECT_THROW(
        {
            try {
                lzh::DecodeLzhStream(2, TProcs::Read, TProcs::Write);
            } catch (const lzh::ElzhException& e) {
                EXPECT_STREQ(e.what(), "LZH : Compressed data overruns the original size");
                throw;
            }
        },
        lzh::ElzhException);
    EXPECT_EQ(TProcs::Output, TBytes{'a'}) << "no byte of the copy reaches the writer";
    // The same copy ending exactly at the size is fine.
    EXPECT_EQ(Decode(TStreamBuilder().Literal('a').Copy(60, 0).File(61)), TBytes(61, 'a'));
}

TEST(DecoderTest, ZeroBitsDecodeToSymbol116InTheStartModel) {
    // Eight 0 bits are symbol 116 ('t'); a stream of one zero byte says exactly that.
    EXPECT_EQ(Decode(TStreamBuilder().RawBits(0, 8).File(1)), TBytes{0x74});
}

TEST(DecoderTest, ErrorsOfTheProceduresPassThroughUnchanged) {
    struct TBoom {
        static void Read(std::uint8_t*, std::uint16_t, std::uint16_t&) { throw std::runtime_error("reader failed"); }
    };
    EXPECT_THROW(lzh::DecodeLzhStream(5, TBoom::Read, TProcs::Write), std::runtime_error);
    // A later call starts afresh.
    EXPECT_EQ(Decode(TStreamBuilder().Literal('k').File(1)), TBytes{'k'});
}

}  // namespace
