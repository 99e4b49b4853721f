// The encoding half of lzh.h's C interface, over the compressor: every
// exception ends here and becomes a result and a message.
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "lzh.h"
#include "lzh/capi/interface_failure.h"
#include "lzh/common/format.h"
#include "lzh/compress/encoder.h"

struct lzh_encoder {
    lzh::TParseMode Parse = lzh::TParseMode::CostBased;
    unsigned Threads = 1;
    // The last failure's message, held without allocating.
    char Message[1024] = "";
};

namespace {

using lzh::capi::Fail;

constexpr std::size_t BytesPerInputByteBound = 3;  // a token costs at most 24 bits per byte it stands for
constexpr std::size_t BoundSlack = lzh::HeaderSize + 8;

}  // namespace

extern "C" {

size_t lzh_encode_bound(size_t in_size) {
    if (in_size > static_cast<size_t>(lzh::MaxOriginalSize)) return 0;
    if (in_size > (SIZE_MAX - BoundSlack) / BytesPerInputByteBound) return 0;
    return in_size * BytesPerInputByteBound + BoundSlack;
}

lzh_encoder* lzh_encoder_new(void) {
    try {
        return new lzh_encoder;
    } catch (...) {
        return nullptr;
    }
}

void lzh_encoder_free(lzh_encoder* e) { delete e; }

const char* lzh_encoder_message(const lzh_encoder* e) { return e != nullptr ? e->Message : "LZH : no encoder"; }

int lzh_encoder_set_parse(lzh_encoder* e, lzh_parse parse) {
    if (e == nullptr) return LZH_ERROR_ARGUMENT;
    if (parse != LZH_PARSE_COST_BASED && parse != LZH_PARSE_GREEDY)
        return Fail(*e, LZH_ERROR_ARGUMENT, "LZH : unknown parse");
    e->Parse = parse == LZH_PARSE_GREEDY ? lzh::TParseMode::Greedy : lzh::TParseMode::CostBased;
    e->Message[0] = '\0';
    return LZH_OK;
}

int lzh_encoder_set_threads(lzh_encoder* e, unsigned threads) {
    if (e == nullptr) return LZH_ERROR_ARGUMENT;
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
    if (in_size > static_cast<size_t>(lzh::MaxOriginalSize))
        return Fail(*e, LZH_ERROR_LIMIT, "LZH : input larger than the format's limit of 2147483647 bytes");
    try {
        const std::vector<std::uint8_t> image = lzh::EncodeLzh(static_cast<const std::uint8_t*>(in), in_size, e->Parse);
        if (image.size() > out_capacity)
            return Fail(*e, LZH_ERROR_CAPACITY, "LZH : the image does not fit in the output buffer");
        if (!image.empty()) std::memcpy(out, image.data(), image.size());
        if (out_size != nullptr) *out_size = image.size();
        return LZH_OK;
    } catch (const std::bad_alloc&) {
        return Fail(*e, LZH_ERROR_MEMORY, "LZH : out of memory");
    } catch (const std::exception& x) {
        return Fail(*e, LZH_ERROR_FORMAT, x.what());
    }
}

}  // extern "C"
