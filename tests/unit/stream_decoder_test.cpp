// The C streaming decoder against the memory form: for good images, cut images,
// damaged images and bad headers, fed in pieces of every kind (one byte in or
// out, random sizes, all at once), the same bytes, the same result code and the
// same message; where the stream ends (input_used); and the stream's states.
#include "lzh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "lzh/compress/encoder.h"
#include "support/c_objects.h"
#include "support/files.h"
#include "support/stream_builder.h"

namespace {

using testsupport::TBytes;
using testsupport::TStreamBuilder;

using testsupport::HeaderBytes;
using testsupport::TDecoderPtr;

// What one decode gave, in a form that both ways of decoding can fill, so that a test compares
// them in a single step.
struct TVerdict {
    int Result = LZH_OK;
    std::string Message;
    TBytes Output;
    // Filled by StreamVerdict alone; MemoryVerdict leaves it 0.
    unsigned long long InputUsed = 0;
};

// InputUsed is left out, since only the streaming form sets it. Tests that care about it compare
// it separately.
bool operator==(const TVerdict& a, const TVerdict& b) {
    return a.Result == b.Result && a.Message == b.Message && a.Output == b.Output;
}

// Used by the test library to print a mismatch. The output appears as its size, so two verdicts
// that differ only in their bytes print alike.
std::ostream& operator<<(std::ostream& os, const TVerdict& v) {
    return os << lzh_error_name(v.Result) << " \"" << v.Message << "\", " << v.Output.size() << " bytes";
}

// The reference result: the room is sized from the image's own header, then the image is decoded
// in one call. The message is read before the decoder is used again.
TVerdict MemoryVerdict(lzh_decoder* d, const TBytes& image) {
    const long long size = lzh_original_size(image.data(), image.size());
    TVerdict v;
    // A header that gives no size above 0 leaves an empty buffer; the decode call is still made,
    // since its code and message are what the test wants.
    v.Output.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    std::size_t written = 0;
    v.Result = lzh_decode_memory(d, image.data(), image.size(), v.Output.data(), v.Output.size(), &written);
    v.Message = lzh_decoder_message(d);
    // After a failure the bytes are dropped, to match what StreamVerdict does.
    v.Output.resize(v.Result == LZH_OK ? written : 0);
    return v;
}

// How a caller cuts the input and the room for the output: fixed sizes, or
// random ones up to the given sizes when Random is set.
struct TPieces {
    // In and Out are the largest number of bytes offered in one call for input and for output.
    const char* Name;
    std::size_t In;
    std::size_t Out;
    bool Random = false;
};

// The tests for damaged images and for trailing bytes take the random kind as PieceKinds[3], so
// its place in the list must stay.
const TPieces PieceKinds[] = {
    {"byte in, byte out", 1, 1},
    {"byte in, large out", 1, 1 << 20},
    {"large in, byte out", 1 << 20, 1},
    {"random pieces", 700, 5000, true},
    {"all at once", 1 << 30, 4 << 20},
};

// Decodes image through the streaming calls; input_ends comes with the last piece.
// On failure the output is dropped, as the memory form's is unspecified.
TVerdict StreamVerdict(lzh_decoder* d, const TBytes& image, const TPieces& pieces, unsigned seed = 1) {
    std::mt19937 rng(seed);
    // Random sizes run from 1 to the limit, for In = 700 from 1 to 700. They are never 0, so every
    // call has room to write to.
    const auto size = [&](std::size_t limit) {
        return pieces.Random ? 1 + static_cast<std::size_t>(rng()) % limit : limit;
    };
    TVerdict v;
    EXPECT_EQ(lzh_decode_stream_begin(d), LZH_OK);
    std::size_t fed = 0;
    int finished = 0;
    // As large as the largest room that size() can return for the output.
    TBytes room(pieces.Out);
    for (int calls = 0; finished == 0; ++calls) {
        // Once the whole image has been taken the piece is 0, and the calls go on without input
        // until the pending output has been fetched.
        const std::size_t piece = std::min(size(pieces.In), image.size() - fed);
        lzh_in_buffer in{image.data() + fed, piece, 0};
        lzh_out_buffer out{room.data(), size(pieces.Out), 0};
        // The end is announced with the piece that reaches the end of the image. An empty image
        // gets it with its first, empty piece.
        const int ends = fed + piece == image.size();
        v.Result = lzh_decode_stream(d, &in, &out, ends, &finished);
        EXPECT_LE(in.pos, in.size);
        EXPECT_LE(out.pos, out.size);
        // Advances by what the decoder took, not by what was offered; bytes it left are offered
        // again in the next call.
        fed += in.pos;
        v.Output.insert(v.Output.end(), room.begin(), room.begin() + static_cast<long>(out.pos));
        // A failed stream does not set finished, so the loop has to be left here.
        if (v.Result != LZH_OK) break;
        // Turns a decoder that makes no progress into a test failure instead of an endless loop.
        if (calls > 50'000'000) {
            ADD_FAILURE() << "no end";
            break;
        }
    }
    v.Message = lzh_decoder_message(d);
    if (v.Result != LZH_OK) v.Output.clear();
    v.InputUsed = lzh_decode_stream_input_used(d);
    return v;
}

struct TImage {
    std::string Name;
    TBytes Bytes;
};

// Good images: the golden files, the compressor's output for data with long
// runs (full windows of copies) and for bytes that hardly compress, the shared vectors.
std::vector<TImage> GoodImages() {
    std::vector<TImage> images;
    for (const char* name : {"prose.lzh", "records.lzh"})
        images.push_back({name, testsupport::ReadFile(testsupport::DataDir() + "/" + name)});
    // Each stretch of 9000 bytes is 6000 equal bytes, whose value is the stretch's number,
    // followed by 3000 random ones. The numbers run from 0 to 16 and fit a byte; the last stretch
    // starts at 144000 and ends with its run.
    TBytes mixed(150000);
    std::mt19937 rng(3);
    for (std::size_t i = 0; i < mixed.size(); ++i)
        mixed[i] = i % 9000 < 6000 ? static_cast<std::uint8_t>(i / 9000) : static_cast<std::uint8_t>(rng());
    images.push_back({"runs and noise", lzh::EncodeLzh(mixed.data(), mixed.size())});
    // A header alone, with size 0: there is no bitstream, and the stream has to finish without any
    // output.
    images.push_back({"empty", HeaderBytes(0x4C5A4821, 0)});
    // One literal and a copy of 60 that repeats it, 61 bytes in all.
    images.push_back({"one copy", TStreamBuilder().Literal('O').Copy(60, 0).File(61)});
    // With an error code, a folder that cannot be opened gives an empty range and no exception, so
    // the other images are still tested.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(testsupport::VectorDir(), ec))
        if (entry.path().extension() == ".lzh" && std::filesystem::file_size(entry.path()) < 400 * 1024)
            images.push_back({entry.path().filename().string(), testsupport::ReadFile(entry.path().string())});
    return images;
}

TEST(StreamDecoderTest, GoodImagesDecodeAsInMemoryInPiecesOfEveryKind) {
    // The same decoder goes through all images and both forms, so each decode also checks that
    // nothing of the previous one remains.
    const TDecoderPtr d(lzh_decoder_new());
    for (const TImage& image : GoodImages()) {
        const TVerdict expected = MemoryVerdict(d.get(), image.Bytes);
        for (const TPieces& pieces : PieceKinds) {
            // One byte at a time in both directions is slow under the sanitizers; small images suffice for it.
            if (pieces.In == 1 && pieces.Out == 1 && image.Bytes.size() > 40000) continue;
            const TVerdict got = StreamVerdict(d.get(), image.Bytes, pieces);
            EXPECT_EQ(got, expected) << image.Name << ", " << pieces.Name;
            // The number of bytes used is compared only for an image that decodes; a failed one
            // has no end to compare with.
            if (expected.Result == LZH_OK) {
                EXPECT_EQ(got.InputUsed, image.Bytes.size()) << image.Name << ", " << pieces.Name;
            }
        }
    }
}

TEST(StreamDecoderTest, BadHeadersAndDamagedStreamsFailAsInMemory) {
    const TBytes good = TStreamBuilder().Literal('a').Copy(20, 0).Literal('b').File(22);
    // The signature 0x4C5A4821 is stored with its low byte first, as 21 48 5A 4C; the wrong one
    // differs in the fourth byte alone. The size 0x80000000 is negative when read as a signed
    // 32-bit number. The overrun needs 1 + 60 = 61 bytes where 30 are declared.
    const std::vector<TImage> cases = {
        {"empty image", {}},
        {"three bytes", TBytes{0x21, 0x48, 0x5A}},
        {"plain bytes", testsupport::Text("MZ plain bytes")},
        {"wrong signature, short", TBytes{0x21, 0x48, 0x5A, 0x6C, 0x01}},
        {"short size field", TBytes{0x21, 0x48, 0x5A, 0x4C, 0x01}},
        {"negative size", HeaderBytes(0x4C5A4821, 0x80000000u)},
        {"no bitstream", HeaderBytes(0x4C5A4821, 100)},
        {"overrun", TStreamBuilder().Literal('a').Copy(60, 0).File(30)},
        {"overrun and cut in the offset", [] {
             // Without its last byte the image has two faults in the same copy, too long and cut
             // off. Both forms must settle on the same one, whatever the pieces.
             TBytes b = TStreamBuilder().Literal('a').Copy(60, 4000).File(30);
             b.pop_back();
             return b;
         }()},
    };
    const TDecoderPtr d(lzh_decoder_new());
    std::vector<TImage> all = cases;
    // Every proper prefix of the good image, from no bytes to all but the last, so that a cut
    // falls into each field and each byte of the bitstream.
    for (std::size_t n = 0; n < good.size(); ++n)
        all.push_back({"cut to " + std::to_string(n), TBytes(good.begin(), good.begin() + static_cast<long>(n))});
    for (const TImage& image : all) {
        const TVerdict expected = MemoryVerdict(d.get(), image.Bytes);
        // Without this check, two forms that both accepted a bad image would agree and pass.
        EXPECT_NE(expected.Result, LZH_OK) << image.Name;
        for (const TPieces& pieces : PieceKinds)
            EXPECT_EQ(StreamVerdict(d.get(), image.Bytes, pieces), expected) << image.Name << ", " << pieces.Name;
    }
}

TEST(StreamDecoderTest, CutAndFlippedImagesGetTheMemoryFormsVerdict) {
    const TDecoderPtr d(lzh_decoder_new());
    const TBytes prose = testsupport::ReadFile(testsupport::DataDir() + "/prose.lzh");
    std::mt19937 rng(11);
    for (int round = 0; round < 40; ++round) {
        TBytes damaged = prose;
        if (round % 2 == 0) {
            // The new size is below the old one, so at least one byte is missing; it may be 0.
            damaged.resize(static_cast<std::size_t>(rng()) % prose.size());
        } else {
            // Bits are counted from the top of each byte: bit 10 is in byte 1 under the mask 0x80
            // >> 2 = 0x20.
            const std::size_t bit = static_cast<std::size_t>(rng()) % (prose.size() * 8);
            damaged[bit / 8] = static_cast<std::uint8_t>(damaged[bit / 8] ^ (0x80 >> (bit % 8)));
        }
        // Not required to be a failure: an image with one flipped bit may still decode, and then
        // both forms must give the same bytes.
        const TVerdict expected = MemoryVerdict(d.get(), damaged);
        // The round is the seed, so each damaged image is cut into pieces in a different way and a
        // failure can be repeated from the printed number.
        EXPECT_EQ(StreamVerdict(d.get(), damaged, PieceKinds[3], static_cast<unsigned>(round)), expected) << round;
    }
}

TEST(StreamDecoderTest, TheStreamEndsWhereItsLastBitIsAndLaterBytesAreLeft) {
    const TDecoderPtr d(lzh_decoder_new());
    for (const TImage& image : GoodImages()) {
        TBytes followed = image.Bytes;
        // Bytes that are no part of the image. If the decoder counted what it had merely read
        // ahead, InputUsed would come out above the image's size.
        for (int i = 0; i < 300; ++i) followed.push_back(static_cast<std::uint8_t>(i * 7));
        const TVerdict got = StreamVerdict(d.get(), followed, PieceKinds[3]);
        EXPECT_EQ(got.Result, LZH_OK) << image.Name;
        EXPECT_EQ(got.InputUsed, image.Bytes.size()) << image.Name;
        // The reference is the image without the added bytes. The decoder may be used again here
        // because got holds its own copy of the output.
        EXPECT_EQ(got.Output, MemoryVerdict(d.get(), image.Bytes).Output) << image.Name;
    }
}

TEST(StreamDecoderTest, ACutStreamWaitsForMoreInputUntilTheInputEnds) {
    const TDecoderPtr d(lzh_decoder_new());
    const TBytes image = testsupport::ReadFile(testsupport::DataDir() + "/prose.lzh");
    const std::size_t cut = image.size() / 2;
    ASSERT_EQ(lzh_decode_stream_begin(d.get()), LZH_OK);
    EXPECT_EQ(lzh_decode_stream_size(d.get()), -1) << "no header yet";
    // Large enough that missing input, and not missing room, is what stops the decoder.
    TBytes room(1 << 20);
    lzh_in_buffer in{image.data(), cut, 0};
    lzh_out_buffer out{room.data(), room.size(), 0};
    // A value the call does not give, so that the check for 0 proves it was written.
    int finished = 7;
    EXPECT_EQ(lzh_decode_stream(d.get(), &in, &out, 0, &finished), LZH_OK);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(in.pos, cut) << "all input taken";
    EXPECT_GT(out.pos, 0u);
    // The header lies in the first half, so the size is known long before the stream is complete.
    EXPECT_EQ(lzh_decode_stream_size(d.get()), lzh_original_size(image.data(), image.size()));
    EXPECT_EQ(lzh_decode_stream_input_used(d.get()), 0u) << "not final before the end";
    // The next two calls offer the same nothing and differ only in the end flag. That flag alone
    // turns waiting for more into an error about the data.
    lzh_in_buffer none{nullptr, 0, 0};
    EXPECT_EQ(lzh_decode_stream(d.get(), &none, &out, 0, &finished), LZH_OK) << "nothing new: no verdict yet";
    EXPECT_EQ(lzh_decode_stream(d.get(), &none, &out, 1, &finished), LZH_ERROR_FORMAT);
    EXPECT_STREQ(lzh_decoder_message(d.get()), "LZH : Unexpected end of compressed data");
    EXPECT_EQ(finished, 0);
}

TEST(StreamDecoderTest, StatesOfTheStream) {
    const TDecoderPtr d(lzh_decoder_new());
    const TBytes image = TStreamBuilder().Literal('x').Copy(9, 0).File(10);
    TBytes room(64);
    lzh_in_buffer in{image.data(), image.size(), 0};
    lzh_out_buffer out{room.data(), room.size(), 0};
    int finished = 0;
    // The refused call must leave both positions at 0, because the same buffers are used for the
    // successful decode below.
    EXPECT_EQ(lzh_decode_stream(d.get(), &in, &out, 1, &finished), LZH_ERROR_STATE) << "no stream begun";
    EXPECT_STRNE(lzh_decoder_message(d.get()), "");

    // Beginning a stream also clears the message of the failed call.
    ASSERT_EQ(lzh_decode_stream_begin(d.get()), LZH_OK);
    EXPECT_STREQ(lzh_decoder_message(d.get()), "");
    EXPECT_EQ(lzh_decode_stream(d.get(), &in, &out, 1, &finished), LZH_OK);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(TBytes(room.begin(), room.begin() + static_cast<long>(out.pos)), testsupport::Text("xxxxxxxxxx"));
    // Asking again after the end is no error: finished is set again and out.pos stays at the 10
    // bytes written before.
    EXPECT_EQ(lzh_decode_stream(d.get(), &in, &out, 1, &finished), LZH_OK) << "finished: nothing more";
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(out.pos, 10u);

    const TBytes bad = testsupport::Text("not an image");
    lzh_in_buffer badIn{bad.data(), bad.size(), 0};
    ASSERT_EQ(lzh_decode_stream_begin(d.get()), LZH_OK);
    EXPECT_EQ(lzh_decode_stream_size(d.get()), -1);
    EXPECT_EQ(lzh_decode_stream(d.get(), &badIn, &out, 1, &finished), LZH_ERROR_FORMAT);
    // A data error ends the stream, and a new one has to be begun first. Refused arguments, in the
    // next test, do not have this effect.
    EXPECT_EQ(lzh_decode_stream(d.get(), &in, &out, 1, &finished), LZH_ERROR_STATE) << "a failed stream is over";

    // A one-shot call uses the same memory and ends a stream in progress.
    ASSERT_EQ(lzh_decode_stream_begin(d.get()), LZH_OK);
    // Four bytes are the signature alone, so the stream is open and waiting for the size when the
    // one-shot call comes.
    lzh_in_buffer half{image.data(), 4, 0};
    EXPECT_EQ(lzh_decode_stream(d.get(), &half, &out, 0, &finished), LZH_OK);
    EXPECT_EQ(lzh_decode_memory(d.get(), image.data(), image.size(), room.data(), room.size(), nullptr), LZH_OK);
    EXPECT_EQ(lzh_decode_stream(d.get(), &in, &out, 1, &finished), LZH_ERROR_STATE);
}

TEST(StreamDecoderTest, BadArgumentsAreRefusedAndLeaveTheStreamAsItWas) {
    const TDecoderPtr d(lzh_decoder_new());
    const TBytes image = TStreamBuilder().Literal('x').File(1);
    std::uint8_t room[4];
    lzh_in_buffer in{image.data(), image.size(), 0};
    lzh_out_buffer out{room, sizeof room, 0};
    int finished = 0;
    // Without a decoder there is no object to hold a message, so only the return values can be
    // checked.
    EXPECT_EQ(lzh_decode_stream_begin(nullptr), LZH_ERROR_ARGUMENT);
    EXPECT_EQ(lzh_decode_stream(nullptr, &in, &out, 1, &finished), LZH_ERROR_ARGUMENT);
    EXPECT_EQ(lzh_decode_stream_size(nullptr), -1);
    EXPECT_EQ(lzh_decode_stream_input_used(nullptr), 0u);
    ASSERT_EQ(lzh_decode_stream_begin(d.get()), LZH_OK);
    // One defect in each of the four buffers: a null pointer with a size above 0, or a position
    // one past the size. All else in them is valid, so a refusal can only come from that defect.
    lzh_in_buffer noSource{nullptr, 3, 0};
    lzh_in_buffer pastEnd{image.data(), image.size(), image.size() + 1};
    lzh_out_buffer noRoom{nullptr, 3, 0};
    lzh_out_buffer outPastEnd{room, sizeof room, sizeof room + 1};
    EXPECT_EQ(lzh_decode_stream(d.get(), nullptr, &out, 1, &finished), LZH_ERROR_ARGUMENT);
    EXPECT_EQ(lzh_decode_stream(d.get(), &in, nullptr, 1, &finished), LZH_ERROR_ARGUMENT);
    EXPECT_EQ(lzh_decode_stream(d.get(), &in, &out, 1, nullptr), LZH_ERROR_ARGUMENT);
    EXPECT_EQ(lzh_decode_stream(d.get(), &noSource, &out, 1, &finished), LZH_ERROR_ARGUMENT);
    EXPECT_EQ(lzh_decode_stream(d.get(), &pastEnd, &out, 1, &finished), LZH_ERROR_ARGUMENT);
    EXPECT_EQ(lzh_decode_stream(d.get(), &in, &noRoom, 1, &finished), LZH_ERROR_ARGUMENT);
    EXPECT_EQ(lzh_decode_stream(d.get(), &in, &outPastEnd, 1, &finished), LZH_ERROR_ARGUMENT);
    EXPECT_STRNE(lzh_decoder_message(d.get()), "");
    // None of the refused calls moved the position in the good buffer.
    EXPECT_EQ(in.pos, 0u);
    // No new begin before this call: the stream begun above must still be open after seven
    // refusals.
    EXPECT_EQ(lzh_decode_stream(d.get(), &in, &out, 1, &finished), LZH_OK);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(room[0], 'x');
}

}  // namespace
