// The compressor and the decoders in a round trip on arbitrary data: the packed
// file must carry the data's size, decode to exactly the data in the literal
// reference decoder and in the streaming decoder, and end in its last byte:
// given all bytes but that one, the streaming decoder cannot finish, and once
// it has, the input it used is the whole file. (The last byte's truncation
// error itself is the other targets' and the unit tests' business.)
//
// When the first byte is 0xFF and the input's hash falls into one of
// StretchShare buckets, the data is the rest of the input stretched to
// StretchedSize bytes (every repetition shifted by a different amount), so
// that small inputs also reach the model's rebuilds. Such a run costs as much
// as a hundred short ones. libFuzzer's mutations keep an input's first byte
// but change its hash, so the hash keeps stretched runs to a small share of
// the campaign while every one of them stays reproducible from its input.
// A stretched run decodes with the one-shot decoder instead of the streaming
// one, so that both meet the encoder's rebuilds, and leaves out the check of
// the last byte, which shows nothing about the rebuilds.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/call_sizes.h"
#include "fuzz/fuzz_check.h"
#include "lzh.h"
#include "lzh/decompress/decoder_messages.h"
#include "lzh/compress/encoder.h"
#include "lzh/common/errors.h"
#include "lzh/common/format.h"
#include "lzh/common/header.h"
#include "lzh/decompress/memory_codec.h"
#include "reference/literal_decoder.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

// More symbols than the 32,454 updates that precede the first rebuild, even
// when every byte is coded as a literal.
constexpr std::size_t StretchedSize = 40000;

// One in StretchShare of the inputs that begin with 0xFF is stretched.
constexpr std::uint32_t StretchShare = 128;

bool IsStretched(const std::uint8_t* input, std::size_t size) {
    return size >= 2 && input[0] == 0xFF && fuzzsupport::HashOf(input, size) % StretchShare == 0;
}

TBytes Stretch(const std::uint8_t* input, std::size_t size) {
    const std::size_t period = size - 1;
    TBytes data(StretchedSize);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(input[1 + i % period] + 37 * (i / period));
    return data;
}

struct TReferenceStreams {
    static inline const TBytes* In = nullptr;
    static inline std::size_t InPos = 0;
    static inline TBytes Out;

    static void Read(std::uint8_t* buffer, std::uint16_t, std::uint16_t& actual) {
        actual = 0;
        if (InPos < In->size()) {
            *buffer = (*In)[InPos++];
            actual = 1;
        }
    }
    static void Write(std::uint8_t* buffer, std::uint16_t count, std::uint16_t& actual) {
        Out.push_back(*buffer);
        actual = count;
    }
};

TBytes ReferenceDecode(const TBytes& packed) {
    const TBytes stream(packed.begin() + lzh::HeaderSize, packed.end());
    TReferenceStreams::In = &stream;
    TReferenceStreams::InPos = 0;
    TReferenceStreams::Out.clear();
    reference::LiteralDecodeLzhStream(lzh::ReadLittleEndian32(packed.data() + lzh::SignatureSize),
                                      TReferenceStreams::Read, TReferenceStreams::Write);
    return TReferenceStreams::Out;
}

// The streaming decoder given the image without its last byte, then that byte
// with the input's end: a stream that ends in its last byte cannot finish before it.
struct TEndedStream {
    int Code = LZH_OK;
    TBytes Output;
    bool EndsInTheLastByte = false;
};

TEndedStream DecodeEndingInTheLastByte(const TBytes& packed) {
    TEndedStream result;
    static TBytes room;
    room.assign(static_cast<std::size_t>(lzh::ReadLittleEndian32(packed.data() + lzh::SignatureSize)) + 1, 0);
    lzh_decoder* d = lzh_decoder_new();
    fuzzsupport::Require(d != nullptr, "a decoder");
    lzh_decode_stream_begin(d);
    lzh_in_buffer in{packed.data(), packed.size() - 1, 0};
    lzh_out_buffer out{room.data(), room.size(), 0};
    int finished = 0;
    result.Code = lzh_decode_stream(d, &in, &out, 0, &finished);
    const bool finishedEarly = finished != 0;
    if (result.Code == LZH_OK && !finishedEarly) {
        in.size = packed.size();
        result.Code = lzh_decode_stream(d, &in, &out, 1, &finished);
    }
    result.EndsInTheLastByte = !finishedEarly && finished != 0 && lzh_decode_stream_input_used(d) == packed.size();
    lzh_decoder_free(d);
    result.Output.assign(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(out.pos));
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
    const bool stretched = IsStretched(input, size);
    const TBytes data = stretched ? Stretch(input, size) : TBytes(input, input + size);
    const TBytes packed = lzh::EncodeLzh(data.data(), data.size());

    fuzzsupport::Require(
        packed.size() >= lzh::HeaderSize &&
            static_cast<std::uint32_t>(lzh::ReadLittleEndian32(packed.data())) == lzh::LzhSignature &&
            lzh::ReadLittleEndian32(packed.data() + lzh::SignatureSize) == static_cast<std::int32_t>(data.size()),
        "the header holds the signature and the data's size");
    fuzzsupport::Require(ReferenceDecode(packed) == data, "the reference decoder does not give back the data");
    if (stretched) {
        fuzzsupport::Require(lzh::DecodeLzhImage(packed.data(), packed.size(), "packed") == data,
                             "the decoder does not give back the data");
        return 0;
    }
    fuzzsupport::Require(packed.size() > lzh::HeaderSize || data.empty(), "only empty data packs to a bare header");
    const TEndedStream decoded = DecodeEndingInTheLastByte(packed);
    fuzzsupport::Require(decoded.Code == LZH_OK && decoded.Output == data, "the decoder does not give back the data");
    fuzzsupport::Require(decoded.EndsInTheLastByte, "the image does not end in its last byte");
    return 0;
}
