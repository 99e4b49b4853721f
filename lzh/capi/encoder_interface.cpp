// The encoding half of lzh.h's C interface, over the stream encoder: every
// exception ends here and becomes a result and a message.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>

#include "lzh.h"
#include "lzh/capi/interface_failure.h"
#include "lzh/common/caller_memory.h"
#include "lzh/common/format.h"
#include "lzh/common/usable_cpus.h"
#include "lzh/compress/stream_encoder.h"
#include "lzh/fileio/file_encoding.h"

// The object, and the memory its encodings make, come from its allocator
// (Allocator; the C++ heap when it has none).
struct lzh_encoder : lzh::TCallerMemory {
    // A copy of the caller's table, so Guarded does not go back to the caller's own struct on
    // later calls.
    lzh_allocator Allocator{};
    bool HasAllocator = false;
    lzh::TParseMode Parse = lzh::TParseMode::CostBased;
    unsigned Threads = 1;
    // Running is set only after a successful Begin, so in that phase Stream is never null.
    enum class TPhase { None, Running, Failed } Phase = TPhase::None;
    std::unique_ptr<lzh::TStreamEncoder> Stream;  // made by the first stream
    // The memory and file forms' own, so that a stream in progress on the object
    // goes on undisturbed; made by the first call and kept, with its tables, for the next.
    std::unique_ptr<lzh::TStreamEncoder> MemoryStream;
    // The last failure's message, held without allocating.
    char Message[1024] = "";
};

namespace {

using lzh::capi::Fail;
using lzh::capi::Invalid;

constexpr char LimitMessage[] = "LZH : input larger than the format's limit of 2147483647 bytes";

// A setting of 0 is turned into a CPU count each time an encoding begins, not when it is set.
unsigned ThreadsFor(const lzh_encoder& e) { return e.Threads == 0 ? lzh::UsableCpus() : e.Threads; }

// Runs one call of the encoder with its allocator in force, turning every exception into a result.
template <class TWork>
int Guarded(lzh_encoder& e, TWork work) noexcept {
    // Covers all of work, including the making of a stream encoder inside it, so those allocations
    // use the object's allocator.
    const lzh::TAllocatorScope scope(e.HasAllocator ? &e.Allocator : nullptr);
    try {
        work();
        return LZH_OK;
    } catch (...) {
        return lzh::capi::FailWithCurrentException(e);
    }
}

}  // namespace

extern "C" {

size_t lzh_encode_bound(size_t in_size) {
    // An input of 2147483648 bytes, one over the limit, gives 0. That means it cannot be encoded
    // at all, not that it needs no room.
    if (in_size > static_cast<size_t>(lzh::MaxOriginalSize)) return 0;
    return LZH_ENCODE_BOUND(in_size);
}

lzh_encoder* lzh_encoder_new(void) { return lzh_encoder_new_with(nullptr); }

lzh_encoder* lzh_encoder_new_with(const lzh_allocator* allocator) {
    if (allocator != nullptr && (allocator->alloc == nullptr || allocator->free == nullptr)) return nullptr;
    const lzh::TAllocatorScope scope(allocator);
    try {
        auto* e = new lzh_encoder;
        if (allocator != nullptr) {
            // Stored only once the object exists; until then the scope above supplies the
            // allocator.
            e->Allocator = *allocator;
            e->HasAllocator = true;
        }
        return e;
    } catch (...) {
        return nullptr;
    }
}

void lzh_encoder_free(lzh_encoder* e) { delete e; }

const char* lzh_encoder_message(const lzh_encoder* e) { return e != nullptr ? e->Message : "LZH : no encoder"; }

int lzh_encoder_set_parse(lzh_encoder* e, lzh_parse parse) {
    if (e == nullptr) return LZH_ERROR_ARGUMENT;
    // An unknown value leaves the earlier setting in place.
    if (parse != LZH_PARSE_COST_BASED && parse != LZH_PARSE_GREEDY)
        return Fail(*e, LZH_ERROR_ARGUMENT, "LZH : unknown parse");
    // Read when the next encoding begins: a stream already running was given its parse and thread
    // count at its own Begin.
    e->Parse = parse == LZH_PARSE_GREEDY ? lzh::TParseMode::Greedy : lzh::TParseMode::CostBased;
    e->Message[0] = '\0';
    return LZH_OK;
}

int lzh_encoder_set_threads(lzh_encoder* e, unsigned threads) {
    if (e == nullptr) return LZH_ERROR_ARGUMENT;
    // Any count is taken as it is, 0 included; ThreadsFor gives 0 its meaning.
    e->Threads = threads;
    e->Message[0] = '\0';
    return LZH_OK;
}

int lzh_encode_memory(lzh_encoder* e, const void* in, size_t in_size, void* out, size_t out_capacity,
                      size_t* out_size) {
    if (out_size != nullptr) *out_size = 0;
    if (e == nullptr) return LZH_ERROR_ARGUMENT;
    e->Message[0] = '\0';
    if (in == nullptr && in_size > 0) return Fail(*e, LZH_ERROR_ARGUMENT, "LZH : no input buffer");
    if (out == nullptr && out_capacity > 0) return Fail(*e, LZH_ERROR_ARGUMENT, "LZH : no output buffer");
    // Checked before the encoder is made or begun, so an input that is too large costs no
    // allocation.
    if (in_size > static_cast<size_t>(lzh::MaxOriginalSize)) return Fail(*e, LZH_ERROR_LIMIT, LimitMessage);
    bool fits = true;
    std::size_t written = 0;
    const int result = Guarded(*e, [&] {
        // The image goes straight into out.
        if (!e->MemoryStream) e->MemoryStream = std::make_unique<lzh::TStreamEncoder>();
        lzh::TStreamEncoder& stream = *e->MemoryStream;
        // The kept encoder starts afresh here with the whole size known, whatever the previous
        // call left in it.
        stream.Begin(in_size, e->Parse, ThreadsFor(*e));
        std::size_t taken = 0;
        // Goes on until the image is complete or out is full. The whole input is offered each
        // time; taken and written carry the progress from one round to the next.
        while (!stream.Finished() && fits) {
            stream.Encode(static_cast<const std::uint8_t*>(in), in_size, taken, static_cast<std::uint8_t*>(out),
                          out_capacity, written, true);
            // With a capacity of 100, written at 60 goes round again, and written at 100 with the
            // stream finished is an exact fit. Written at 100 with the stream unfinished means the
            // image is too large, and the loop ends instead of calling Encode with no room left.
            fits = written < out_capacity || stream.Finished();
        }
    });
    // An exception comes first: its message is already stored, and fits may still be true from
    // before it.
    if (result != LZH_OK) return result;
    // Out holds the first part of the image by now, but *out_size stays 0.
    if (!fits) return Fail(*e, LZH_ERROR_CAPACITY, "LZH : the image does not fit in the output buffer");
    if (out_size != nullptr) *out_size = written;
    return LZH_OK;
}

int lzh_encode_file(lzh_encoder* e, const char* in_path, const char* out_path) {
    if (e == nullptr) return LZH_ERROR_ARGUMENT;
    e->Message[0] = '\0';
    if (in_path == nullptr || out_path == nullptr) return Fail(*e, LZH_ERROR_ARGUMENT, "LZH : no file name");
    return Guarded(*e, [&] {
        // Made inside Guarded, so running out of memory becomes a result. The encoder is shared
        // with lzh_encode_memory, and whichever call comes first makes it.
        if (!e->MemoryStream) e->MemoryStream = std::make_unique<lzh::TStreamEncoder>();
        lzh::EncodeFile(*e->MemoryStream, in_path, out_path, e->Parse, ThreadsFor(*e));
    });
}

int lzh_encode_stream_begin(lzh_encoder* e, long long original_size) {
    if (e == nullptr) return LZH_ERROR_ARGUMENT;
    e->Message[0] = '\0';
    // Set before the size is checked, so a refused size or a failed Begin also gives up the stream
    // that was running: lzh_encode_stream then asks for a new one instead of continuing the old.
    e->Phase = lzh_encoder::TPhase::Failed;
    // Negative sizes must be stopped before the cast to unsigned below, which would turn -1 into
    // 18446744073709551615.
    if (original_size < 0 || original_size > lzh::MaxOriginalSize) return Fail(*e, LZH_ERROR_LIMIT, LimitMessage);
    const int result = Guarded(*e, [&] {
        if (!e->Stream) e->Stream = std::make_unique<lzh::TStreamEncoder>();
        e->Stream->Begin(static_cast<std::uint64_t>(original_size), e->Parse, ThreadsFor(*e));
    });
    if (result == LZH_OK) e->Phase = lzh_encoder::TPhase::Running;
    return result;
}

int lzh_encode_stream(lzh_encoder* e, lzh_in_buffer* in, lzh_out_buffer* out, int input_ends, int* finished) {
    if (finished != nullptr) *finished = 0;
    if (e == nullptr) return LZH_ERROR_ARGUMENT;
    e->Message[0] = '\0';
    if (finished == nullptr) return Fail(*e, LZH_ERROR_ARGUMENT, "LZH : no place for the finished flag");
    // The argument checks return without touching Phase, so a running stream can go on once the
    // caller passes proper buffers.
    if (Invalid(in, &lzh_in_buffer::src)) return Fail(*e, LZH_ERROR_ARGUMENT, "LZH : bad input buffer");
    if (Invalid(out, &lzh_out_buffer::dst)) return Fail(*e, LZH_ERROR_ARGUMENT, "LZH : bad output buffer");
    switch (e->Phase) {
        case lzh_encoder::TPhase::None: return Fail(*e, LZH_ERROR_STATE, "LZH : no stream begun");
        case lzh_encoder::TPhase::Failed: return Fail(*e, LZH_ERROR_STATE, "LZH : the stream failed; begin a new one");
        case lzh_encoder::TPhase::Running: break;
    }
    const int result = Guarded(*e, [&] {
        // The caller's own out->pos takes the place that written has in lzh_encode_memory: Encode
        // moves it on, and the next call continues from there.
        e->Stream->Encode(static_cast<const std::uint8_t*>(in->src), in->size, in->pos,
                          static_cast<std::uint8_t*>(out->dst), out->size, out->pos, input_ends != 0);
    });
    if (result != LZH_OK) {
        // An error inside Encode ends the stream for good: later calls get LZH_ERROR_STATE until
        // lzh_encode_stream_begin succeeds.
        e->Phase = lzh_encoder::TPhase::Failed;
        return result;
    }
    *finished = e->Stream->Finished() ? 1 : 0;
    return LZH_OK;
}

}  // extern "C"
