#include "stream_codec.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace lzhtool {

namespace {

// Large enough that the calls' own cost is nothing, small enough to keep memory flat.
constexpr std::size_t PieceSize = 1 << 20;

// The library's texts begin with its own tag, which says nothing next to the file's name.
std::string LibraryReason(const char* message) {
    constexpr const char* Tag = "LZH : ";
    const std::size_t tagLength = std::strlen(Tag);
    return std::strncmp(message, Tag, tagLength) == 0 ? message + tagLength : message;
}

[[noreturn]] void FailCoding(const TInputFile& in, const char* message) {
    throw std::runtime_error(in.Name() + ": " + LibraryReason(message));
}

// The piece of input after what the library took; `ends` once the input's last byte is in it.
class TInputPieces {
   public:
    explicit TInputPieces(TInputFile& in) : In(in), Bytes(PieceSize) { Buffer = {Bytes.data(), 0, 0}; }

    lzh_in_buffer& Next() {
        if (Buffer.pos == Buffer.size && !Ends) {
            std::size_t wanted = Bytes.size();
            if (In.SizeKnown()) wanted = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, In.KnownSize() - Read));
            const std::size_t got = wanted > 0 ? In.Read(Bytes.data(), wanted) : 0;
            Read += got;
            Buffer = {Bytes.data(), got, 0};
            Ends = got == 0 || (In.SizeKnown() && Read == In.KnownSize());
        }
        return Buffer;
    }
    bool InputEnds() const { return Ends; }
    std::uint64_t BytesRead() const { return Read; }

   private:
    TInputFile& In;
    std::vector<std::uint8_t> Bytes;
    lzh_in_buffer Buffer{};
    std::uint64_t Read = 0;
    bool Ends = false;
};

}  // namespace

void EncodeStream(lzh_encoder& encoder, TInputFile& in, TOutputFile* out, std::atomic<std::uint64_t>& consumed) {
    if (lzh_encode_stream_begin(&encoder, static_cast<long long>(in.KnownSize())) != LZH_OK)
        FailCoding(in, lzh_encoder_message(&encoder));
    TInputPieces pieces(in);
    std::vector<std::uint8_t> produced(PieceSize);
    for (int finished = 0; !finished;) {
        lzh_in_buffer& piece = pieces.Next();
        lzh_out_buffer room{produced.data(), produced.size(), 0};
        const std::size_t before = piece.pos;
        if (lzh_encode_stream(&encoder, &piece, &room, pieces.InputEnds(), &finished) != LZH_OK) {
            // Input shorter or longer than its size when opened: the file changed while it was read.
            FailCoding(in, lzh_encoder_message(&encoder));
        }
        consumed += piece.pos - before;
        if (out != nullptr && room.pos > 0) out->Write(produced.data(), room.pos);
    }
}

TDecodeResult DecodeStream(lzh_decoder& decoder, TInputFile& in, TOutputFile* out,
                           std::atomic<std::uint64_t>& consumed) {
    if (lzh_decode_stream_begin(&decoder) != LZH_OK) FailCoding(in, lzh_decoder_message(&decoder));
    TInputPieces pieces(in);
    std::vector<std::uint8_t> produced(PieceSize);
    TDecodeResult result;
    for (int finished = 0; !finished;) {
        lzh_in_buffer& piece = pieces.Next();
        lzh_out_buffer room{produced.data(), produced.size(), 0};
        const std::size_t before = piece.pos;
        if (lzh_decode_stream(&decoder, &piece, &room, pieces.InputEnds(), &finished) != LZH_OK)
            FailCoding(in, lzh_decoder_message(&decoder));
        consumed += piece.pos - before;
        result.OutputSize += room.pos;
        if (out != nullptr && room.pos > 0) out->Write(produced.data(), room.pos);
    }
    const std::uint64_t used = lzh_decode_stream_input_used(&decoder);
    std::uint64_t available = pieces.BytesRead();
    if (in.SizeKnown()) {
        available = in.KnownSize();
    } else if (!pieces.InputEnds()) {
        // Whether anything follows is all that matters; a pipe is not read to its end for it.
        std::uint8_t probe[4096];
        available += in.Read(probe, sizeof probe);
    }
    result.TrailingBytes = available > used ? available - used : 0;
    return result;
}

}  // namespace lzhtool
