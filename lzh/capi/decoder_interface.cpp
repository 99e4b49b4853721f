// The decoding half of lzh.h's C interface, over the decompressor object: every
// exception ends here and becomes a result and a message.
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "lzh.h"
#include "lzh/capi/interface_failure.h"
#include "lzh/common/caller_memory.h"
#include "lzh/common/format.h"
#include "lzh/common/header.h"
#include "lzh/decompress/decompressor.h"
#include "lzh/decompress/messages.h"

// The object and all its memory come from the allocator in force when it is made.
struct lzh_decoder : lzh::TCallerMemory {
    lzh::TDecompressor Core;
    // The last failure's message, held without allocating: the longest message
    // names a path, and one that does not fit is cut short.
    char Message[1024] = "";
};

namespace {

using lzh::capi::Fail;
using lzh::capi::Invalid;
using TPhase = lzh::TStreamDecoder::TPhase;

// Runs one call of the decoder, turning every exception into a result and a message.
template <class TWork>
int Guarded(lzh_decoder& d, TWork work) noexcept {
    // Cleared first, so the message is empty after a success and a failure's text never outlives
    // the next guarded call.
    d.Message[0] = '\0';
    try {
        work();
        return LZH_OK;
    } catch (...) {
        return lzh::capi::FailWithCurrentException(d);
    }
}

// Returns -1 for a null pointer, fewer bytes than a header, a wrong signature or a negative size.
// The size field is signed and little-endian: bytes 00 80 00 00 give 32768, while FF FF FF FF read
// as -1 and are refused. A result of 0 is a valid size, so callers must test for a negative value,
// not for zero.
long long HeaderSize(const void* in, size_t in_size) {
    const auto* bytes = static_cast<const std::uint8_t*>(in);
    if (bytes == nullptr || in_size < lzh::HeaderSize) return -1;
    if (static_cast<std::uint32_t>(lzh::ReadLittleEndian32(bytes)) != lzh::LzhSignature) return -1;
    const std::int32_t originalSize = lzh::ReadLittleEndian32(bytes + lzh::SignatureSize);
    return originalSize < 0 ? -1 : originalSize;
}

}  // namespace

extern "C" {

lzh_decoder* lzh_decoder_new(void) { return lzh_decoder_new_with(nullptr); }

lzh_decoder* lzh_decoder_new_with(const lzh_allocator* allocator) {
    // Memory from alloc has to go back through the matching free, so a table with only one of the
    // two is refused.
    if (allocator != nullptr && (allocator->alloc == nullptr || allocator->free == nullptr)) return nullptr;
    // Must stand before the new expression, so that the object and what its Core allocates while
    // being built use this allocator; it ends when the function returns.
    const lzh::TAllocatorScope scope(allocator);
    try {
        return new lzh_decoder;
    } catch (...) {
        return nullptr;
    }
}

// Deleting a null pointer does nothing, so a failed lzh_decoder_new needs no check before this
// call.
void lzh_decoder_free(lzh_decoder* d) { delete d; }

long long lzh_original_size(const void* in, size_t in_size) { return HeaderSize(in, in_size); }

int lzh_decode_memory(lzh_decoder* d, const void* in, size_t in_size, void* out, size_t out_capacity,
                      size_t* out_size) {
    // Zeroed before the first check, so every failure, even a null decoder, leaves a size of 0.
    if (out_size != nullptr) *out_size = 0;
    if (d == nullptr) return LZH_ERROR_ARGUMENT;
    // A null pointer is refused only when its size is above 0; null with size 0 counts as an empty
    // buffer.
    if (in == nullptr && in_size > 0) return Fail(*d, LZH_ERROR_ARGUMENT, "LZH : no input buffer");
    if (out == nullptr && out_capacity > 0) return Fail(*d, LZH_ERROR_ARGUMENT, "LZH : no output buffer");
    std::size_t written = 0;
    const int result = Guarded(*d, [&] {
        written = d->Core.DecompressMemory(static_cast<const std::uint8_t*>(in), in_size,
                                           static_cast<std::uint8_t*>(out), out_capacity, lzh::MemoryInputName,
                                           lzh::MemoryOutputName);
    });
    // Set only on success: after a failure out may hold some bytes, but *out_size stays 0.
    if (result == LZH_OK && out_size != nullptr) *out_size = written;
    return result;
}

int lzh_decode_file(lzh_decoder* d, const char* in_path, const char* out_path) {
    if (d == nullptr) return LZH_ERROR_ARGUMENT;
    if (in_path == nullptr || out_path == nullptr) return Fail(*d, LZH_ERROR_ARGUMENT, "LZH : no file name");
    return Guarded(*d, [&] { d->Core.DecompressFile(in_path, out_path); });
}

// The way on after a failure too: lzh_decode_stream turns away a stream in the Failed phase until
// a new one has been begun.
int lzh_decode_stream_begin(lzh_decoder* d) {
    if (d == nullptr) return LZH_ERROR_ARGUMENT;
    d->Message[0] = '\0';
    d->Core.Stream().Begin();
    return LZH_OK;
}

int lzh_decode_stream(lzh_decoder* d, lzh_in_buffer* in, lzh_out_buffer* out, int input_ends, int* finished) {
    if (finished != nullptr) *finished = 0;
    if (d == nullptr) return LZH_ERROR_ARGUMENT;
    if (finished == nullptr) return Fail(*d, LZH_ERROR_ARGUMENT, "LZH : no place for the finished flag");
    // A position equal to the size is allowed: size 10 with pos 10 is an empty rest, pos 11 is
    // refused. Both buffers are checked before the lambda below reads through them.
    if (Invalid(in, &lzh_in_buffer::src)) return Fail(*d, LZH_ERROR_ARGUMENT, "LZH : bad input buffer");
    if (Invalid(out, &lzh_out_buffer::dst)) return Fail(*d, LZH_ERROR_ARGUMENT, "LZH : bad output buffer");
    lzh::TStreamDecoder& stream = d->Core.Stream();
    // Only None and Failed are refused here; a stream in any other phase goes on to Decode.
    switch (stream.State()) {
        case TPhase::None: return Fail(*d, LZH_ERROR_STATE, "LZH : no stream begun");
        case TPhase::Failed: return Fail(*d, LZH_ERROR_STATE, "LZH : the stream failed; begin a new one");
        default: break;
    }
    // Stays false when Decode throws, so a failed call never reports a finished stream.
    bool done = false;
    const int result = Guarded(*d, [&] {
        done = stream.Decode({static_cast<const std::uint8_t*>(in->src), in->size, in->pos},
                             {static_cast<std::uint8_t*>(out->dst), out->size, out->pos}, input_ends != 0);
    });
    *finished = done ? 1 : 0;
    return result;
}

// Only a stream that was never begun gets the fixed -1; a failed one is still asked for its size.
long long lzh_decode_stream_size(const lzh_decoder* d) {
    if (d == nullptr || d->Core.Stream().State() == TPhase::None) return -1;
    return d->Core.Stream().OriginalSize();
}

unsigned long long lzh_decode_stream_input_used(const lzh_decoder* d) {
    if (d == nullptr || d->Core.Stream().State() == TPhase::None) return 0;
    return d->Core.Stream().InputUsed();
}

// The text lives inside the object: it changes with the next call that sets or clears the message
// and is gone once the decoder is freed.
const char* lzh_decoder_message(const lzh_decoder* d) { return d != nullptr ? d->Message : "LZH : no decoder"; }

}  // extern "C"
