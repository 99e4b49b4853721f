#include "stream_codec.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "failure_words.h"
#include "lzh/common/format.h"

namespace lzhtool {

namespace {

// Large enough that the system calls' own cost is nothing, small enough to keep memory flat.
constexpr std::size_t PieceSize = 1 << 20;
// What one library call is given: small enough that the progress line moves
// within a piece on a slow machine (a slice takes a few milliseconds to pack).
constexpr std::size_t SliceSize = 1 << 16;

[[noreturn]] void FailCoding(const TInputFile& in, const std::string& reason) {
    throw std::runtime_error(in.Name() + ": " + reason);
}

// The input in pieces, handed out a slice at a time; `ends` once the slice holds the input's last byte.
class TInputPieces {
   public:
    explicit TInputPieces(TInputFile& in) : In(in), Bytes(PieceSize) { Piece = {Bytes.data(), 0, 0}; }

    // The next slice: the bytes of the piece after what the library took, at most SliceSize.
    lzh_in_buffer& NextSlice() {
        if (Piece.pos == Piece.size && !PieceIsLast) ReadPiece();
        Slice = {Piece.src, std::min(Piece.size, Piece.pos + SliceSize), Piece.pos};
        return Slice;
    }
    // Takes back what the library left of the slice from NextSlice; returns the bytes it took.
    std::size_t TakeBack() {
        const std::size_t taken = Slice.pos - Piece.pos;
        Piece.pos = Slice.pos;
        return taken;
    }
    bool SliceEnds() const { return PieceIsLast && Slice.size == Piece.size; }
    // Every byte of the input has gone to the library: the slice is empty, at the end.
    bool AllTaken() const { return SliceEnds() && Slice.pos == Slice.size; }
    std::uint64_t BytesRead() const { return Read; }
    bool InputEnded() const { return PieceIsLast; }
    const std::uint8_t* Start() const { return StartBytes; }
    std::size_t StartSize() const { return StartCount; }

   private:
    void ReadPiece() {
        std::size_t wanted = Bytes.size();
        if (In.SizeKnown()) wanted = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, In.KnownSize() - Read));
        const std::size_t got = wanted > 0 ? In.Read(Bytes.data(), wanted) : 0;
        const std::size_t keep = std::min(got, sizeof StartBytes - StartCount);
        std::copy(Bytes.data(), Bytes.data() + keep, StartBytes + StartCount);
        StartCount += keep;
        Read += got;
        Piece = {Bytes.data(), got, 0};
        PieceIsLast = got == 0 || (In.SizeKnown() && Read == In.KnownSize());
    }

    TInputFile& In;
    std::vector<std::uint8_t> Bytes;
    lzh_in_buffer Piece{};
    lzh_in_buffer Slice{};
    std::uint64_t Read = 0;
    bool PieceIsLast = false;
    std::uint8_t StartBytes[lzh::HeaderSize] = {};
    std::size_t StartCount = 0;
};

}  // namespace

void EncodeStream(lzh_encoder& encoder, TInputFile& in, TOutputFile* out, std::atomic<std::uint64_t>& consumed) {
    const int begun = lzh_encode_stream_begin(&encoder, static_cast<long long>(in.KnownSize()));
    if (begun != LZH_OK) FailCoding(in, EncodeFault(begun));
    TInputPieces pieces(in);
    std::vector<std::uint8_t> produced(PieceSize);
    for (int finished = 0; !finished;) {
        lzh_in_buffer& slice = pieces.NextSlice();
        lzh_out_buffer room{produced.data(), produced.size(), 0};
        // LZH_ERROR_SIZE: the input was shorter or longer than its size when opened.
        const int result = lzh_encode_stream(&encoder, &slice, &room, pieces.SliceEnds(), &finished);
        consumed += pieces.TakeBack();
        if (result != LZH_OK) FailCoding(in, EncodeFault(result));
        if (out != nullptr && room.pos > 0) out->Write(produced.data(), room.pos);
    }
}

TDecodeResult DecodeStream(lzh_decoder& decoder, TInputFile& in, TOutputFile* out,
                           std::atomic<std::uint64_t>& consumed) {
    const int begun = lzh_decode_stream_begin(&decoder);
    if (begun != LZH_OK) FailCoding(in, DecodeFault(begun, TDecodeFacts{}));
    TInputPieces pieces(in);
    std::vector<std::uint8_t> produced(PieceSize);
    TDecodeResult result;
    for (int finished = 0; !finished;) {
        lzh_in_buffer& slice = pieces.NextSlice();
        lzh_out_buffer room{produced.data(), produced.size(), 0};
        // The end is told on a call of its own, after every byte was taken: a
        // fault found before it is in the bytes, one found by it is their end.
        const bool ends = pieces.AllTaken();
        const int status = lzh_decode_stream(&decoder, &slice, &room, ends, &finished);
        consumed += pieces.TakeBack();
        result.OutputSize += room.pos;
        // What was decoded before a fault is written first: the caller sees all of it.
        if (out != nullptr && room.pos > 0) out->Write(produced.data(), room.pos);
        if (status != LZH_OK) {
            TDecodeFacts facts;
            facts.Start = pieces.Start();
            facts.StartSize = pieces.StartSize();
            facts.HeaderTaken = lzh_decode_stream_size(&decoder) >= 0;
            facts.AtInputEnd = ends;
            FailCoding(in, DecodeFault(status, facts));
        }
    }
    const std::uint64_t used = lzh_decode_stream_input_used(&decoder);
    std::uint64_t available = pieces.BytesRead();
    if (in.SizeKnown()) {
        available = in.KnownSize();
    } else if (!pieces.InputEnded()) {
        // Whether anything follows is all that matters; a pipe is not read to its end for it.
        std::uint8_t probe[4096];
        available += in.Read(probe, sizeof probe);
    }
    result.TrailingBytes = available > used ? available - used : 0;
    return result;
}

}  // namespace lzhtool
