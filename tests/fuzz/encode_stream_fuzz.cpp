// The C streaming encoder with fuzz-chosen input pieces, output room, parse
// and thread count: its image must be byte for byte lzh_encode_memory's,
// decode back to the input, and stay within lzh_encode_bound; every call must
// stay within the pieces it was given and make progress while it can. Input
// that ends before, or goes on past, the declared size must fail as such
// (a surplus once it is offered: the stream may finish with the declared bytes).
//
// Input layout:
//   0      low 4 bits: the largest input piece, high 4 bits: the largest
//          output room (each an index into SizeSteps; an empty piece or room
//          is passed as a NULL pointer, which the interface allows)
//   1      seed of the sizes of the single calls (each from 0 to the largest)
//   2      bit 0: greedy parse (else cost-based); bits 1-2: threads - 1;
//          bit 3: the input's end is announced on a call of its own; bit 4:
//          the declared size is one off (bit 5: one more, else one less);
//          bit 6: stretch (below); bit 7: large (below)
//   3..    the data
//
// With bit 6 set, and the input's hash in one of StretchShare buckets, the
// data is stretched to StretchedSize bytes, more than two of the blocks that
// worker threads search, so that the threads and the joins between their
// blocks take part. Such a run costs as much as several hundred short ones;
// libFuzzer's mutations keep the bit but change the hash, which keeps these
// runs a small share of a campaign and each reproducible from its input.
//
// With bit 7 set (and the input's hash in one of LargeShare buckets), the data
// is stretched to LargeSize bytes and handed over in pieces of LargePieceFloor
// bytes and up to the largest piece more, to at least two worker threads: the
// pieces of a program reading a file, with which the parse catches up with the
// workers between pieces while the text it keeps moves within its buffer.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/call_sizes.h"
#include "fuzz/fuzz_check.h"
#include "lzh.h"

namespace {

using TBytes = std::vector<std::uint8_t>;
using fuzzsupport::HashOf;
using fuzzsupport::SettingsSize;
using fuzzsupport::SizeSteps;
using fuzzsupport::TSizes;

// Above two blocks of 65,536 bytes, and not a multiple of the window.
constexpr std::size_t StretchedSize = 2 * 65536 + 4099;
constexpr std::uint32_t StretchShare = 512;
// More than twice the text the encoder keeps for four worker threads, so that
// the text moves within its buffer at least once with each thread count.
constexpr std::size_t LargeSize = 2 * 1024 * 1024 + 4099;
constexpr std::size_t LargePieceFloor = 256 * 1024;
constexpr std::uint32_t LargeShare = 2048;

// Repetitions of the data, each shifted by a different amount, so that copies
// reach across repetitions only now and then.
TBytes Stretch(const std::uint8_t* data, std::size_t size, std::size_t stretchedSize) {
    TBytes stretched(stretchedSize);
    for (std::size_t i = 0; i < stretched.size(); ++i)
        stretched[i] = static_cast<std::uint8_t>(data[i % size] + 29 * (i / size));
    return stretched;
}

struct TStreamed {
    int Code = LZH_OK;
    std::string Message;
    TBytes Image;
    std::size_t Taken = 0;  // input bytes the stream took
};

TStreamed EncodeInPieces(lzh_encoder* e, const TBytes& data, TSizes& sizes, std::size_t pieceFloor,
                         bool separateEnd) {
    TStreamed result;
    std::size_t taken = 0;
    int finished = 0;
    for (int call = 0;; ++call) {
        const std::size_t left = data.size() - taken;
        const std::size_t piece = std::min(pieceFloor + sizes.Piece(call), left);
        const bool ends = separateEnd ? left == 0 : piece == left;
        const std::size_t room = sizes.Room(call);
        // The room lies in a buffer kept from run to run: a megabyte made anew for
        // every call would cost more than the encoding.
        static TBytes rooms;
        if (rooms.size() < room) rooms.resize(room);
        lzh_in_buffer in{piece == 0 ? nullptr : data.data() + taken, piece, 0};
        lzh_out_buffer out{room == 0 ? nullptr : rooms.data(), room, 0};
        result.Code = lzh_encode_stream(e, &in, &out, ends ? 1 : 0, &finished);
        fuzzsupport::Require(in.pos <= piece && out.pos <= room, "a call goes past its pieces");
        result.Image.insert(result.Image.end(), rooms.begin(), rooms.begin() + static_cast<std::ptrdiff_t>(out.pos));
        taken += in.pos;
        if (result.Code != LZH_OK || finished != 0) break;
        fuzzsupport::Require(in.pos > 0 || out.pos > 0 || room == 0 || (piece == 0 && !ends),
                             "a call with input or the input's end, and room, does nothing");
    }
    result.Message = lzh_encoder_message(e);
    result.Taken = taken;
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
    if (size < SettingsSize) return 0;
    const std::uint8_t flags = input[2];
    const lzh_parse parse = (flags & 1) != 0 ? LZH_PARSE_GREEDY : LZH_PARSE_COST_BASED;
    const bool separateEnd = (flags & 8) != 0;
    const bool sizeOff = (flags & 16) != 0;
    const bool sizeMore = (flags & 32) != 0;
    const bool costly = size > SettingsSize && (flags & (64 | 128)) != 0;
    const std::uint32_t hash = costly ? HashOf(input, size) : 0;
    const bool large = costly && (flags & 128) != 0 && hash % LargeShare == 0;
    const bool stretched = costly && !large && (flags & 64) != 0 && hash % StretchShare == 0;
    const unsigned threads = std::max(large ? 2u : 1u, 1u + ((flags >> 1) & 3u));
    const TBytes data = large       ? Stretch(input + SettingsSize, size - SettingsSize, LargeSize)
                        : stretched ? Stretch(input + SettingsSize, size - SettingsSize, StretchedSize)
                                    : TBytes(input + SettingsSize, input + size);
    TSizes sizes(input[1], SizeSteps[input[0] & 15], SizeSteps[input[0] >> 4]);

    // The objects live from run to run, as a long-lived caller keeps them: each
    // run begins its own stream on them, after whatever the last run left.
    static lzh_encoder* const e = lzh_encoder_new();
    static lzh_encoder* const single = lzh_encoder_new();
    static lzh_decoder* const d = lzh_decoder_new();
    fuzzsupport::Require(e != nullptr && single != nullptr && d != nullptr, "the objects");
    fuzzsupport::Require(lzh_encoder_set_parse(e, parse) == LZH_OK && lzh_encoder_set_threads(e, threads) == LZH_OK,
                         "the settings are taken");
    const long long n = static_cast<long long>(data.size());
    const long long declared = sizeOff ? (sizeMore ? n + 1 : n - 1) : n;
    if (declared < 0) return 0;
    fuzzsupport::Require(lzh_encode_stream_begin(e, declared) == LZH_OK, "a stream begins");
    const TStreamed streamed = EncodeInPieces(e, data, sizes, large ? LargePieceFloor : 0, separateEnd);

    if (declared != n) {
        // The stream finishes once it has the declared bytes; a surplus is an
        // error when it is offered, in the same call or after the end.
        if (declared < n && streamed.Code == LZH_OK) {
            fuzzsupport::Require(streamed.Taken == static_cast<std::size_t>(declared),
                                 "a finished stream took other than the declared bytes");
            lzh_in_buffer in{data.data() + streamed.Taken, data.size() - streamed.Taken, 0};
            lzh_out_buffer out{nullptr, 0, 0};
            int finished = 1;
            const int surplus = lzh_encode_stream(e, &in, &out, 1, &finished);
            fuzzsupport::Require(surplus == LZH_ERROR_SIZE && in.pos == 0, "a surplus after the end is taken");
        } else {
            fuzzsupport::Require(streamed.Code == LZH_ERROR_SIZE, [&] {
                return std::string("input of another size than declared: ") + lzh_error_name(streamed.Code) + " (" +
                       streamed.Message + ")";
            });
        }
        lzh_in_buffer in{nullptr, 0, 0};
        lzh_out_buffer out{nullptr, 0, 0};
        int finished = 1;
        fuzzsupport::Require(lzh_encode_stream(e, &in, &out, 1, &finished) == LZH_ERROR_STATE && finished == 0,
                             "a failed stream refuses further calls");
        return 0;
    }
    fuzzsupport::Require(streamed.Code == LZH_OK, [&] {
        return std::string("the stream fails: ") + lzh_error_name(streamed.Code) + " (" + streamed.Message + ")";
    });
    const std::size_t bound = lzh_encode_bound(data.size());
    fuzzsupport::Require(bound == LZH_ENCODE_BOUND(data.size()), "the bound's function and macro agree");
    fuzzsupport::Require(streamed.Image.size() <= bound, "the image exceeds the bound");

    // The memory form, with one thread: the image does not depend on the count.
    fuzzsupport::Require(lzh_encoder_set_parse(single, parse) == LZH_OK, "the parse is taken");
    static TBytes image;
    image.assign(bound, 0);
    std::size_t imageSize = 0;
    const int encoded = lzh_encode_memory(single, data.data(), data.size(), image.data(), bound, &imageSize);
    fuzzsupport::Require(encoded == LZH_OK, "the memory form fails within the bound");
    fuzzsupport::Require(imageSize == streamed.Image.size() &&
                             std::equal(streamed.Image.begin(), streamed.Image.end(), image.begin()),
                         "the streamed image differs from the memory form's");

    static TBytes decoded;
    decoded.assign(data.size(), 0);
    std::size_t decodedSize = 0;
    const int result = lzh_decode_memory(d, streamed.Image.data(), streamed.Image.size(), decoded.data(),
                                         decoded.size(), &decodedSize);
    fuzzsupport::Require(result == LZH_OK, [&] { return std::string("the image does not decode: ") + lzh_decoder_message(d); });
    fuzzsupport::Require(decodedSize == data.size() && decoded == data, "the image does not decode to the data");
    return 0;
}
