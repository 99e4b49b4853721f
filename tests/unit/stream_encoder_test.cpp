// The C streaming encoder against the one-shot compressor: the same image for
// every way of cutting the input and the output, every thread count and both
// parses; and every failure with its code, its message and the end of the
// stream it causes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "lzh.h"
#include "lzh/compress/encoder.h"
#include "support/c_objects.h"
#include "support/files.h"
#include "support/real_binary.h"

namespace {

using testsupport::TBytes;

using testsupport::RealBinary;
using testsupport::TEncoderPtr;

// Executable-like bytes: runs, words, random stretches and repeats from far
// back, over a few of the parallel search's 65,536-position blocks.
TBytes SampleInput(std::size_t size, unsigned seed) {
    static const char* const words[] = {"kernel32", "GetProcAddress", "\x00\x00\x00\x00", "\x8B\x45\xFC", "Setup"};
    // The seed fixes the whole sequence, since mt19937 gives the same numbers on every platform,
    // so a failing input can be made again. The target size only decides when the loop stops, so
    // for one seed a shorter input is a prefix of a longer one.
    std::mt19937 engine(seed);
    TBytes bytes;
    while (bytes.size() < size) {
        const auto r = static_cast<std::uint32_t>(engine());
        // One draw picks the kind of piece by its remainder mod 6 and also supplies the length and
        // value. For r = 606 the remainder is 0, so a run of 606 % 100 = 6 bytes follows, each
        // holding the top byte of r, here 0. A run length of 0 is possible and just costs another
        // round.
        if (r % 6 == 0) {
            bytes.insert(bytes.end(), r % 100, static_cast<std::uint8_t>(r >> 24));
        } else if (r % 6 == 1) {
            for (int n = 0; n < 12; ++n) bytes.push_back(static_cast<std::uint8_t>(engine() >> 24));
        } else if (r % 6 == 2 && bytes.size() > 5000) {
            // The distance back is 1 to 4200, and the guard of more than 5000 bytes keeps the
            // start from going below zero: with 5001 bytes the lowest start is 801.
            const std::size_t from = bytes.size() - 1 - (r >> 8) % 4200;
            // The source is read while the vector grows, so a copy of 40 to 89 bytes may run into
            // bytes it has just appended. At distance 1 it repeats the last byte throughout.
            for (std::size_t n = 0; n < 40 + r % 50; ++n) bytes.push_back(bytes[from + n]);
        } else {
            const std::string word = words[(r >> 8) % 5];
            bytes.insert(bytes.end(), word.begin(), word.end() + (word.empty() ? 4 : 0));
        }
    }
    // The last piece usually overshoots, so the surplus is cut off here.
    bytes.resize(size);
    return bytes;
}

// How one encoding hands over its buffers: input pieces and output room, each
// either everything (0) or a size drawn from 1 to the given maximum.
struct TCutting {
    const char* Name;
    std::size_t MaxInput;
    std::size_t MaxOutput;
};

// The order matters: the small-input test picks the random row by its index, 3. That row's input
// pieces can exceed 65,536 bytes, so one call may span a block edge.
const TCutting Cuttings[] = {
    {"whole", 0, 0},
    {"1-byte input", 1, 0},
    {"1-byte output", 0, 1},
    {"random pieces", 70000, 9000},
};

// Runs one complete stream on an encoder the caller has already configured, and returns the
// collected image. It returns a value, so it uses EXPECT and ADD_FAILURE; the ASSERT macros
// compile only in void functions.
TBytes EncodeStreaming(lzh_encoder* e, const TBytes& data, const TCutting& cutting, unsigned seed) {
    std::mt19937 engine(seed);
    const auto pick = [&](std::size_t max, std::size_t rest) {
        // With a limit, the draw is 1 to max and is then capped by what is left: for max 9000, a
        // draw of 18005 gives 18005 % 9000 + 1 = 6. The result is 0 only when nothing is left, so
        // a call without input happens only after all of it has been taken.
        return max == 0 ? rest : std::min(rest, 1 + engine() % max);
    };
    EXPECT_EQ(lzh_encode_stream_begin(e, static_cast<long long>(data.size())), LZH_OK) << lzh_encoder_message(e);
    TBytes image;
    // An unlimited output still means 65,536 bytes of room per call, so even the "whole" row may
    // need several calls.
    std::vector<std::uint8_t> room(std::max<std::size_t>(cutting.MaxOutput, 65536));
    std::size_t given = 0;
    for (int finished = 0; !finished;) {
        const std::size_t piece = pick(cutting.MaxInput, data.size() - given);
        lzh_in_buffer in{data.data() + given, piece, 0};
        lzh_out_buffer out{room.data(), pick(cutting.MaxOutput, room.size()), 0};
        // Worked out anew for each call, because the encoder may take only part of a piece. With
        // 10 bytes of data, 6 given and a piece of 4, the flag is set; for empty data it is set on
        // the very first call.
        const int ends = given + piece == data.size();
        const int result = lzh_encode_stream(e, &in, &out, ends, &finished);
        if (result != LZH_OK) {
            ADD_FAILURE() << lzh_error_name(result) << ": " << lzh_encoder_message(e);
            // Without leaving here, a failed stream might never set the finished flag and the loop
            // would not end.
            break;
        }
        // Only the bytes the encoder reports as taken count; the rest are offered again in the
        // next call. Likewise only the first out.pos bytes of the room belong to the image.
        given += in.pos;
        image.insert(image.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(out.pos));
        if (in.pos == 0 && out.pos == 0 && !finished && in.size == 0 && !ends) {
            ADD_FAILURE() << "no progress";
            break;
        }
    }
    return image;
}

TEST(StreamEncoderTest, TheImageIsTheOneShotImageForEveryCuttingThreadCountAndParse) {
    // 208,953 bytes: three full blocks and a partial fourth, so with 8 threads there are more
    // threads than blocks.
    const TBytes data = SampleInput(3 * 65536 + 12345, 1);
    for (const lzh_parse parse : {LZH_PARSE_COST_BASED, LZH_PARSE_GREEDY}) {
        const lzh::TParseMode mode = parse == LZH_PARSE_GREEDY ? lzh::TParseMode::Greedy : lzh::TParseMode::CostBased;
        const TBytes expected = lzh::EncodeLzh(data.data(), data.size(), mode);
        for (const unsigned threads : {1u, 2u, 3u, 8u}) {
            // One encoder serves all the cuttings and then the memory form, so this also checks
            // that a finished stream leaves nothing behind that changes the next image.
            const TEncoderPtr e(lzh_encoder_new());
            ASSERT_EQ(lzh_encoder_set_parse(e.get(), parse), LZH_OK);
            ASSERT_EQ(lzh_encoder_set_threads(e.get(), threads), LZH_OK);
            for (const TCutting& cutting : Cuttings) {
                SCOPED_TRACE(std::string(cutting.Name) + ", " + std::to_string(threads) + " threads, parse " +
                             std::to_string(parse));
                // The thread count doubles as the seed for the random pieces. Comparing inside
                // EXPECT_TRUE keeps a failure from printing both images.
                EXPECT_TRUE(EncodeStreaming(e.get(), data, cutting, threads) == expected);
            }
            // The image length is not known beforehand, so the buffer gets the bound and is cut to
            // the reported size before the comparison.
            TBytes memory(lzh_encode_bound(data.size()));
            std::size_t size = 0;
            ASSERT_EQ(lzh_encode_memory(e.get(), data.data(), data.size(), memory.data(), memory.size(), &size),
                      LZH_OK);
            memory.resize(size);
            EXPECT_TRUE(memory == expected) << "memory form, " << threads << " threads";
            EXPECT_TRUE(lzh::EncodeLzh(data.data(), data.size(), mode, threads) == expected);
        }
    }
}

TEST(StreamEncoderTest, SmallAndEmptyInputsAndOneThreadPerProcessor) {
    const TEncoderPtr e(lzh_encoder_new());
    ASSERT_EQ(lzh_encoder_set_threads(e.get(), 0), LZH_OK);
    // The sizes include both sides of a block edge, 65,536 and 65,537, and 200,000, which reaches
    // into a fourth block.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5000},
                                   std::size_t{65536}, std::size_t{65537}, std::size_t{200000}}) {
        const TBytes data = SampleInput(size, 2);
        EXPECT_TRUE(EncodeStreaming(e.get(), data, Cuttings[3], 5) == lzh::EncodeLzh(data.data(), data.size()))
            << size << " bytes";
    }
}

// How the input is handed to the stream: pieces of one size, except the 1-byte
// row, whose one-byte calls (a call per byte over 2 MB would take minutes under
// the sanitizers) go on past where the text kept for four worker threads first
// moves within its buffer, and then give way to pieces of a megabyte.
struct TPieceSize {
    const char* Name;
    std::size_t Size;  // 0: the whole input in one piece
};
// GoogleTest finds this overload by argument lookup when it prints a case's parameters. Without it
// the struct would be shown as raw bytes, including a pointer value.
void PrintTo(const TPieceSize& pieces, std::ostream* out) { *out << pieces.Name; }

// This is 1,704,713 bytes, less than the 2 MiB the test demands of its input, so at least 392,439
// bytes are left for the large pieces.
constexpr std::size_t OneBytePrefix = 1664 * 1024 + 777;
constexpr std::size_t LargePiece = 1024 * 1024;

// The names become part of the test names, so they may hold only letters, digits and underscores.
const TPieceSize PieceSizes[] = {
    {"1B", 1}, {"64KiB", 64 * 1024}, {"300KiB", 300 * 1024}, {"1MiB", 1024 * 1024}, {"whole", 0},
};

std::size_t PieceAt(const TPieceSize& pieces, std::size_t given, std::size_t left) {
    if (pieces.Size == 0) return left;
    // Input byte 1,704,712 still goes alone; from 1,704,713 on, a piece is 1,048,576 bytes or
    // whatever is left. Once nothing is left the result is 0, and the caller goes on with empty
    // pieces until the output is drained.
    if (pieces.Size == 1 && given >= OneBytePrefix) return std::min(left, LargePiece);
    return std::min(left, pieces.Size);
}

// The image of lzh_encode_memory with one thread, made once per parse.
const TBytes& MemoryImage(lzh_parse parse) {
    // The map outlives the tests, and its nodes do not move when another parse is added, so
    // returned references stay valid.
    static std::map<lzh_parse, TBytes> images;
    TBytes& image = images[parse];
    // An empty entry means not made yet. If encoding fails and leaves size at 0, the entry is
    // empty again, which the callers can detect, and the next call tries once more.
    if (image.empty()) {
        const TBytes& data = RealBinary();
        const TEncoderPtr e(lzh_encoder_new());
        EXPECT_EQ(lzh_encoder_set_parse(e.get(), parse), LZH_OK);
        image.resize(lzh_encode_bound(data.size()));
        std::size_t size = 0;
        EXPECT_EQ(lzh_encode_memory(e.get(), data.data(), data.size(), image.data(), image.size(), &size), LZH_OK)
            << lzh_encoder_message(e.get());
        image.resize(size);
    }
    return image;
}

using TLargeStreamCase = std::tuple<lzh_parse, unsigned, TPieceSize>;

class LargeStreamTest : public ::testing::TestWithParam<TLargeStreamCase> {};

TEST_P(LargeStreamTest, TheImageIsTheMemoryFormsImage) {
    const auto& [parse, threads, pieces] = GetParam();
    const TBytes& data = RealBinary();
    // A shorter input could end before the 1-byte row ever switches to large pieces.
    ASSERT_GE(data.size(), std::size_t{2 * 1024 * 1024});
    const TBytes& expected = MemoryImage(parse);
    ASSERT_FALSE(expected.empty());

    const TEncoderPtr e(lzh_encoder_new());
    ASSERT_EQ(lzh_encoder_set_parse(e.get(), parse), LZH_OK);
    ASSERT_EQ(lzh_encoder_set_threads(e.get(), threads), LZH_OK);
    ASSERT_EQ(lzh_encode_stream_begin(e.get(), static_cast<long long>(data.size())), LZH_OK);
    TBytes image;
    TBytes room(256 * 1024);
    std::size_t given = 0;
    for (int finished = 0; !finished;) {
        const std::size_t piece = PieceAt(pieces, given, data.size() - given);
        lzh_in_buffer in{data.data() + given, piece, 0};
        lzh_out_buffer out{room.data(), room.size(), 0};
        const int ends = given + piece == data.size();
        ASSERT_EQ(lzh_encode_stream(e.get(), &in, &out, ends, &finished), LZH_OK) << lzh_encoder_message(e.get());
        // Each call must take input, give output or finish; otherwise the same call would repeat
        // forever.
        ASSERT_TRUE(in.pos > 0 || out.pos > 0 || finished) << "no progress at input byte " << given;
        given += in.pos;
        image.insert(image.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(out.pos));
    }
    // The encoder must not report the end before it has taken all the input.
    ASSERT_EQ(given, data.size());
    // This must come before the comparison below: std::mismatch with three iterators walks the
    // second image as far as the first is long, and would read past the end of a shorter one.
    ASSERT_EQ(image.size(), expected.size());
    EXPECT_TRUE(image == expected) << "the images first differ at byte "
                                   << std::mismatch(image.begin(), image.end(), expected.begin()).first - image.begin();
}

// The parameterized test only compares encoder output with encoder output, so a mistake common to
// both would go unnoticed there. Decoding the reference image ties it to the original bytes.
TEST(LargeStreamReferenceTest, TheMemoryFormsImageDecodesToTheInput) {
    const TBytes& data = RealBinary();
    const testsupport::TDecoderPtr d(lzh_decoder_new());
    for (const lzh_parse parse : {LZH_PARSE_COST_BASED, LZH_PARSE_GREEDY}) {
        const TBytes& image = MemoryImage(parse);
        TBytes decoded(data.size());
        std::size_t size = 0;
        ASSERT_EQ(lzh_decode_memory(d.get(), image.data(), image.size(), decoded.data(), decoded.size(), &size), LZH_OK)
            << lzh_decoder_message(d.get());
        // The buffer has the full length from the start, so the reported size needs its own check.
        EXPECT_EQ(size, data.size());
        EXPECT_TRUE(decoded == data) << "parse " << parse;
    }
}

std::string CaseName(const ::testing::TestParamInfo<TLargeStreamCase>& info) {
    const auto& [parse, threads, pieces] = info.param;
    // Gives names such as Greedy_4Threads_64KiB, which must be unique within the suite.
    return std::string(parse == LZH_PARSE_GREEDY ? "Greedy" : "CostBased") + "_" + std::to_string(threads) +
           "Threads_" + pieces.Name;
}

// 2 parses, 3 thread counts and 5 piece sizes make 30 cases.
INSTANTIATE_TEST_SUITE_P(ParseThreadsAndPieces, LargeStreamTest,
                         ::testing::Combine(::testing::Values(LZH_PARSE_GREEDY, LZH_PARSE_COST_BASED),
                                            ::testing::Values(1u, 2u, 4u), ::testing::ValuesIn(PieceSizes)),
                         CaseName);

// Feeds data to a stream begun with `declared` bytes, all at once.
int StreamOnce(lzh_encoder* e, const TBytes& data, int ends) {
    // Makes a single call and passes back only its code; the output and the finished flag are
    // dropped.
    TBytes room(1024);
    lzh_in_buffer in{data.data(), data.size(), 0};
    lzh_out_buffer out{room.data(), room.size(), 0};
    int finished = 0;
    return lzh_encode_stream(e, &in, &out, ends, &finished);
}

TEST(StreamEncoderTest, FailuresHaveTheirCodeAndMessageAndEndTheStream) {
    const TEncoderPtr e(lzh_encoder_new());
    const TBytes ten(10, 'a');
    // The first row leaves the end flag at 0, so its error can come only from the tenth byte
    // exceeding the declared 9. The second sets it, since too little input shows only at the end.
    // The last row declares 2,147,483,648, one more than a signed 32-bit integer can hold.
    const struct {
        const char* What;
        long long Declared;
        TBytes Input;
        int Ends;
        int Begin;
        int Stream;
    } cases[] = {
        {"more input than declared", 9, ten, 0, LZH_OK, LZH_ERROR_SIZE},
        {"less input than declared", 11, ten, 1, LZH_OK, LZH_ERROR_SIZE},
        {"input after an empty stream", 0, ten, 1, LZH_OK, LZH_ERROR_SIZE},
        {"a negative size", -1, ten, 1, LZH_ERROR_LIMIT, LZH_ERROR_STATE},
        {"a size over the limit", 0x80000000LL, ten, 1, LZH_ERROR_LIMIT, LZH_ERROR_STATE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(lzh_encode_stream_begin(e.get(), c.Declared), c.Begin);
        if (c.Begin != LZH_OK) {
            // Checked before the next call, which fails too and could supply a message of its own.
            EXPECT_STRNE(lzh_encoder_message(e.get()), "");
        }
        EXPECT_EQ(StreamOnce(e.get(), c.Input, c.Ends), c.Stream);
        EXPECT_STRNE(lzh_encoder_message(e.get()), "");
        EXPECT_EQ(StreamOnce(e.get(), {}, 1), LZH_ERROR_STATE) << "the stream is over after a failure";
        EXPECT_STRNE(lzh_encoder_message(e.get()), "");
    }
    // A new begin starts afresh.
    ASSERT_EQ(lzh_encode_stream_begin(e.get(), 10), LZH_OK);
    EXPECT_EQ(StreamOnce(e.get(), ten, 1), LZH_OK);
    // A successful call must also clear the message left by the failures above.
    EXPECT_STREQ(lzh_encoder_message(e.get()), "");

    // The first encoder has already run streams, so only a new one can show the case where begin
    // was never called.
    const TEncoderPtr fresh(lzh_encoder_new());
    EXPECT_EQ(StreamOnce(fresh.get(), ten, 1), LZH_ERROR_STATE) << "no stream begun";
}

TEST(StreamEncoderTest, BadArgumentsAreRefused) {
    const TEncoderPtr e(lzh_encoder_new());
    std::uint8_t byte = 0;
    int finished = 0;
    lzh_in_buffer in{&byte, 1, 0};
    lzh_out_buffer out{&byte, 1, 0};
    lzh_in_buffer noSource{nullptr, 1, 0};
    lzh_in_buffer pastIn{&byte, 1, 2};
    lzh_out_buffer noRoom{nullptr, 1, 0};
    lzh_out_buffer pastOut{&byte, 1, 2};
    // A stream is begun first so that the missing-stream error cannot be the reason for a refusal.
    // The later rows must still report a bad argument, not a stream ended by the earlier ones.
    ASSERT_EQ(lzh_encode_stream_begin(e.get(), 1), LZH_OK);
    const struct {
        const char* What;
        lzh_in_buffer* In;
        lzh_out_buffer* Out;
        int* Finished;
    } cases[] = {
        {"no input buffer", nullptr, &out, &finished},
        {"no output buffer", &in, nullptr, &finished},
        {"no finished flag", &in, &out, nullptr},
        {"NULL source with bytes", &noSource, &out, &finished},
        {"input position past its size", &pastIn, &out, &finished},
        {"NULL destination with room", &in, &noRoom, &finished},
        {"output position past its size", &in, &pastOut, &finished},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lzh_encode_stream(e.get(), c.In, c.Out, 1, c.Finished), LZH_ERROR_ARGUMENT) << c.What;
        EXPECT_STRNE(lzh_encoder_message(e.get()), "") << c.What;
    }
    EXPECT_EQ(lzh_encode_stream(nullptr, &in, &out, 1, &finished), LZH_ERROR_ARGUMENT);
    EXPECT_EQ(lzh_encode_stream_begin(nullptr, 1), LZH_ERROR_ARGUMENT);
    EXPECT_EQ(lzh_encoder_set_threads(nullptr, 2), LZH_ERROR_ARGUMENT);
    EXPECT_EQ(lzh_encoder_set_parse(nullptr, LZH_PARSE_GREEDY), LZH_ERROR_ARGUMENT);
    // Values a C caller can pass where an lzh_parse is expected.
    for (const int value : {2, -1}) {
        lzh_parse parse;
        // Copying the bits avoids a cast, whose result can be undefined in C++ for a value outside
        // the enum's range.
        std::memcpy(&parse, &value, sizeof parse);
        EXPECT_EQ(lzh_encoder_set_parse(e.get(), parse), LZH_ERROR_ARGUMENT) << value;
    }
    EXPECT_STRNE(lzh_encoder_message(e.get()), "");
    EXPECT_STRNE(lzh_encoder_message(nullptr), "");
}

}  // namespace
