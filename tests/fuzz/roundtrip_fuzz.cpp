// The compressor and the decoder in a round trip on arbitrary data: the packed
// file must carry the data's size, decode to exactly the data in both the
// decoder and the literal reference decoder, and end in its last byte, so that
// the file without that byte fails as truncated.
//
// When the first byte is 0xFF and the input's hash falls into one of
// StretchShare buckets, the data is the rest of the input stretched to
// StretchedSize bytes (every repetition shifted by a different amount), so
// that small inputs also reach the model's rebuilds. Such a run costs as much
// as a hundred short ones. libFuzzer's mutations keep an input's first byte
// but change its hash, so the hash keeps stretched runs to a small share of
// the campaign while every one of them stays reproducible from its input.
// A stretched run leaves out the truncated decode, which shows nothing about
// the rebuilds that the short runs do not show.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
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
constexpr std::uint32_t StretchShare = 32;

// FNV-1a.
std::uint32_t HashOf(const std::uint8_t* input, std::size_t size) {
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ input[i]) * 16777619u;
    return hash;
}

bool IsStretched(const std::uint8_t* input, std::size_t size) {
    return size >= 2 && input[0] == 0xFF && HashOf(input, size) % StretchShare == 0;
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
    fuzzsupport::Require(lzh::DecodeLzhImage(packed.data(), packed.size(), "packed") == data,
                         "the decoder does not give back the data");
    fuzzsupport::Require(ReferenceDecode(packed) == data, "the reference decoder does not give back the data");

    if (stretched) return 0;
    if (packed.size() > lzh::HeaderSize) {
        std::string error;
        try {
            lzh::DecodeLzhImage(packed.data(), packed.size() - 1, "packed");
        } catch (const lzh::ElzhException& e) {
            error = e.what();
        }
        fuzzsupport::Require(error == lzh::TruncatedMessage,
                             "the file without its last byte does not fail as truncated");
    } else {
        fuzzsupport::Require(data.empty(), "only empty data packs to a bare header");
    }
    return 0;
}
