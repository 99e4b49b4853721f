// The C streaming decoder fed in pieces of fuzz-chosen sizes, with output
// room of fuzz-chosen sizes: its result, message and bytes must be those of
// the memory form on the same image, every call must stay within the pieces
// it was given and make progress while it can, and a finished or failed
// stream must answer later calls as documented.
//
// Input layout:
//   0      low 4 bits: the largest input piece, high 4 bits: the largest
//          output room (each an index into SizeSteps; an empty piece or room
//          is passed as a NULL pointer, which the interface allows)
//   1      seed of the sizes of the single calls (each from 0 to the largest)
//   2      bit 0: the input's end is announced on a call of its own, with an
//          empty piece, instead of with the last piece; bit 1: a stream fed
//          the image's first half is begun and dropped before
//   3..    the LZH image, header first
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/call_sizes.h"
#include "fuzz/fuzz_check.h"
#include "lzh.h"
#include "lzh/common/errors.h"
#include "lzh/decompress/memory_codec.h"

namespace {

using TBytes = std::vector<std::uint8_t>;
using fuzzsupport::SettingsSize;
using fuzzsupport::SizeSteps;
using fuzzsupport::TSizes;

// The largest image that the memory form decodes into a buffer of the claimed
// size: no image decodes to more than 48 bytes per byte (see c_memory_fuzz.cpp).
std::size_t MaxCapacityFor(std::size_t imageSize) { return 64 * imageSize + 4096; }

struct TResult {
    int Code = LZH_OK;
    std::string Message;
    TBytes Output;
};

// The memory form: lzh_decode_memory into a buffer of the claimed size where
// that buffer is small enough to make; beyond it the C++ memory form, which
// lzh_decode_memory wraps (c_memory_fuzz.cpp holds the two equal) and which can
// only fail there, as truncated.
TResult DecodeInMemory(const std::uint8_t* image, std::size_t imageSize) {
    TResult result;
    const long long original = lzh_original_size(image, imageSize);
    if (original <= static_cast<long long>(MaxCapacityFor(imageSize))) {
        const std::size_t capacity = original < 0 ? 0 : static_cast<std::size_t>(original);
        result.Output.resize(capacity);
        lzh_decoder* d = lzh_decoder_new();
        fuzzsupport::Require(d != nullptr, "a decoder");
        std::size_t written = 0;
        result.Code = lzh_decode_memory(d, image, imageSize, result.Output.data(), capacity, &written);
        result.Message = lzh_decoder_message(d);
        lzh_decoder_free(d);
        result.Output.resize(written);
        return result;
    }
    try {
        result.Output = lzh::DecodeLzhImage(image, imageSize, "input");
    } catch (const lzh::ELibraryError& e) {
        result.Code = LZH_ERROR_FORMAT;
        result.Message = e.what();
    }
    return result;
}

struct TStreamRun {
    lzh_decoder* Decoder;
    const std::uint8_t* Image;
    std::size_t ImageSize;
    bool SeparateEnd;
};

TResult DecodeInPieces(const TStreamRun& run, TSizes& sizes) {
    TResult result;
    std::size_t taken = 0;
    int finished = 0;
    for (int call = 0;; ++call) {
        const std::size_t left = run.ImageSize - taken;
        const std::size_t piece = std::min(sizes.Piece(call), left);
        const bool ends = run.SeparateEnd ? left == 0 : piece == left;
        const std::size_t room = sizes.Room(call);
        // The room lies in a buffer kept from run to run: a megabyte made anew for
        // every call would cost more than the decoding.
        static TBytes rooms;
        if (rooms.size() < room) rooms.resize(room);
        lzh_in_buffer in{piece == 0 ? nullptr : run.Image + taken, piece, 0};
        lzh_out_buffer out{room == 0 ? nullptr : rooms.data(), room, 0};
        result.Code = lzh_decode_stream(run.Decoder, &in, &out, ends ? 1 : 0, &finished);
        fuzzsupport::Require(in.pos <= piece && out.pos <= room, "a call goes past its pieces");
        result.Output.insert(result.Output.end(), rooms.begin(), rooms.begin() + static_cast<std::ptrdiff_t>(out.pos));
        taken += in.pos;
        if (result.Code != LZH_OK || finished != 0) break;
        fuzzsupport::Require(in.pos > 0 || out.pos > 0 || room == 0 || (piece == 0 && !ends),
                             "a call with input or the input's end, and room, does nothing");
    }
    result.Message = lzh_decoder_message(run.Decoder);
    if (result.Code != LZH_OK) result.Output.clear();
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < SettingsSize) return 0;
    const std::uint8_t* image = data + SettingsSize;
    const std::size_t imageSize = size - SettingsSize;
    TSizes sizes(data[1], SizeSteps[data[0] & 15], SizeSteps[data[0] >> 4]);
    const bool separateEnd = (data[2] & 1) != 0;
    const bool dropFirst = (data[2] & 2) != 0;

    lzh_decoder* d = lzh_decoder_new();
    fuzzsupport::Require(d != nullptr, "a decoder");
    if (dropFirst) {
        fuzzsupport::Require(lzh_decode_stream_begin(d) == LZH_OK, "a stream begins");
        TBytes room(256);
        lzh_in_buffer in{image, imageSize / 2, 0};
        lzh_out_buffer out{room.data(), room.size(), 0};
        int finished = 0;
        lzh_decode_stream(d, &in, &out, 0, &finished);
    }
    fuzzsupport::Require(lzh_decode_stream_begin(d) == LZH_OK, "a stream begins");
    const TResult streamed = DecodeInPieces({d, image, imageSize, separateEnd}, sizes);
    const TResult expected = DecodeInMemory(image, imageSize);

    fuzzsupport::Require(streamed.Code == expected.Code, [&] {
        return std::string("code ") + lzh_error_name(streamed.Code) + ", the memory form's " +
               lzh_error_name(expected.Code) + " (" + expected.Message + ")";
    });
    fuzzsupport::Require(streamed.Message == expected.Message, [&] {
        return "message \"" + streamed.Message + "\", the memory form's \"" + expected.Message + "\"";
    });
    fuzzsupport::Require(streamed.Output == expected.Output, "the output differs from the memory form's");

    // Calls after the end: a failed stream refuses them, a finished one does nothing.
    std::uint8_t spare[4] = {};
    lzh_in_buffer in{image, imageSize, 0};
    lzh_out_buffer out{spare, sizeof spare, 0};
    int finished = 0;
    const int after = lzh_decode_stream(d, &in, &out, 1, &finished);
    if (streamed.Code == LZH_OK) {
        fuzzsupport::Require(after == LZH_OK && finished == 1 && in.pos == 0 && out.pos == 0,
                             "a finished stream does nothing more");
        fuzzsupport::Require(lzh_decode_stream_size(d) == lzh_original_size(image, imageSize),
                             "the stream's size is the header's");
        const unsigned long long used = lzh_decode_stream_input_used(d);
        fuzzsupport::Require(used >= 8 && used <= imageSize, "the input used lies within the image");
    } else {
        fuzzsupport::Require(after == LZH_ERROR_STATE && finished == 0, "a failed stream refuses further calls");
    }
    lzh_decoder_free(d);
    return 0;
}
