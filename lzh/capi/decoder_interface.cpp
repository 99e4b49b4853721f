// The decoding half of lzh.h's C interface, over the decoder object: every
// exception ends here and becomes a result and a message.
#include <cstdint>
#include <cstring>
#include <string>
#include <new>

#include "lzh.h"
#include "lzh.hpp"
#include "lzh/common/format.h"
#include "lzh/capi/interface_failure.h"
#include "lzh/decompress/messages.h"

struct lzh_decoder {
    lzh::TDecoder Decoder;
    // The last failure's message, held without allocating: the longest message
    // names a path, and one that does not fit is cut short.
    char Message[1024] = "";
};

namespace {

using lzh::capi::Fail;

// The messages of a header that is not an LZH header or is cut short.
bool IsHeaderMessage(const char* message) {
    const std::size_t length = std::strlen(message);
    const std::size_t suffix = std::strlen(lzh::NotCompressedSuffix);
    return std::strncmp(message, lzh::ReadCountPrefix, std::strlen(lzh::ReadCountPrefix)) == 0 ||
           (length >= suffix && std::strcmp(message + length - suffix, lzh::NotCompressedSuffix) == 0);
}

// Runs one call of the decoder, turning every exception into a result: the
// decoder's own errors into the one that `classify` gives for the message.
template <class TWork, class TClassify>
int Guarded(lzh_decoder& d, TWork work, TClassify classify) noexcept {
    d.Message[0] = '\0';
    try {
        work();
        return LZH_OK;
    } catch (const lzh::ElzhException& e) {
        return Fail(d, LZH_ERROR_FORMAT, e.what());
    } catch (const lzh::ELzrw1Exception& e) {
        return Fail(d, classify(e.what()), e.what());
    } catch (const std::bad_alloc&) {
        return Fail(d, LZH_ERROR_MEMORY, "LZH : out of memory");
    } catch (const std::exception& e) {
        return Fail(d, LZH_ERROR_IO, e.what());
    } catch (...) {
        return Fail(d, LZH_ERROR_IO, "LZH : unknown error");
    }
}

}  // namespace

extern "C" {

lzh_decoder* lzh_decoder_new(void) {
    try {
        return new lzh_decoder;
    } catch (...) {
        return nullptr;
    }
}

void lzh_decoder_free(lzh_decoder* d) { delete d; }

long long lzh_original_size(const void* in, size_t in_size) { return lzh::OriginalSize(in, in_size); }

int lzh_decode_memory(lzh_decoder* d, const void* in, size_t in_size, void* out, size_t out_capacity,
                      size_t* out_size) {
    if (out_size != nullptr) *out_size = 0;
    if (d == nullptr) return LZH_ERROR_ARGUMENT;
    if (in == nullptr && in_size > 0) return Fail(*d, LZH_ERROR_ARGUMENT, "LZH : no input buffer");
    if (out == nullptr && out_capacity > 0) return Fail(*d, LZH_ERROR_ARGUMENT, "LZH : no output buffer");
    const long long size = lzh::OriginalSize(in, in_size);
    // In memory the block layer's errors are the header's, or the size check's.
    const auto classify = [&](const char*) {
        return size >= 0 && static_cast<unsigned long long>(size) > out_capacity ? LZH_ERROR_CAPACITY
                                                                                  : LZH_ERROR_FORMAT;
    };
    std::size_t written = 0;
    const int result = Guarded(
        *d, [&] { written = d->Decoder.DecodeMemory(in, in_size, out, out_capacity); }, classify);
    if (result == LZH_OK && out_size != nullptr) *out_size = written;
    return result;
}

int lzh_decode_file(lzh_decoder* d, const char* in_path, const char* out_path) {
    if (d == nullptr) return LZH_ERROR_ARGUMENT;
    if (in_path == nullptr || out_path == nullptr) return Fail(*d, LZH_ERROR_ARGUMENT, "LZH : no file name");
    // A header that is short or wrong is the format's failure; the rest are the files'.
    const auto classify = [](const char* message) {
        return IsHeaderMessage(message) ? LZH_ERROR_FORMAT : LZH_ERROR_IO;
    };
    return Guarded(*d, [&] { d->Decoder.DecodeFile(in_path, out_path); }, classify);
}

const char* lzh_decoder_message(const lzh_decoder* d) { return d != nullptr ? d->Message : "LZH : no decoder"; }

}  // extern "C"
