// The LZH library's C++ interface: a header-only layer over lzh.h. Only the C
// functions of lzh.h cross the library's boundary, so this header works with
// any C++ standard library and any of its ABIs (for example
// -D_GLIBCXX_USE_CXX11_ABI=0) against the shared or the static library.
//
// It needs C++14 (std::exchange). Where the compiler has them it adds
// overloads: with C++17 the paths are std::string_view (a std::string or a
// string literal converts to it), with C++20 std::span<const std::uint8_t>
// forms of the memory calls.
//
// Objects own their C object and release it (RAII); they move but do not copy.
// Failures are lzh::EError, carrying lzh.h's result code and the library's
// message. A moved-from object raises EError with LZH_ERROR_ARGUMENT from every
// call instead of crashing. One object serves one call at a time; any number
// of objects work at once in different threads.
#ifndef LZH_HPP
#define LZH_HPP

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "lzh.h"

#if __cplusplus >= 201703L || (defined(_MSVC_LANG) && _MSVC_LANG >= 201703L)
#include <string_view>
#define LZH_HPP_STRING_VIEW 1
#endif
#if (__cplusplus >= 202002L || (defined(_MSVC_LANG) && _MSVC_LANG >= 202002L)) && defined(__has_include)
#if __has_include(<span>)
#include <span>
#if defined(__cpp_lib_span)
#define LZH_HPP_SPAN 1
#endif
#endif
#endif

namespace lzh {

// A failure of the library: lzh.h's result code and its message.
class EError : public std::exception {
   public:
    EError(int code, std::string message) : ResultCode(code), Text(std::move(message)) {}

    // LZH_ERROR_FORMAT, LZH_ERROR_IO, ...
    int Code() const noexcept { return ResultCode; }
    // The code's name, "LZH_ERROR_FORMAT" and so on.
    const char* CodeName() const noexcept { return lzh_error_name(ResultCode); }
    const char* what() const noexcept override { return Text.c_str(); }

   private:
    int ResultCode;
    std::string Text;
};

using TBytes = std::vector<std::uint8_t>;

#if defined(LZH_HPP_STRING_VIEW)
// A path as the calls take it: any string, handed on zero-terminated.
using TPath = std::string_view;
#else
using TPath = const std::string&;
#endif

// The header's OriginalSize, or -1 when the bytes do not begin with a valid header.
inline long long OriginalSize(const void* image, std::size_t size) { return lzh_original_size(image, size); }

// The largest image the encoder makes of n bytes (0 when n is over the format's limit).
inline std::size_t EncodeBound(std::size_t n) { return lzh_encode_bound(n); }

// The version of the library linked at run time.
inline unsigned VersionNumber() { return lzh_version_number(); }
inline const char* VersionString() { return lzh_version_string(); }

class TDecoder {
   public:
    // Reads up to count bytes into buffer: the number read (0 at the end of the input), or -1 on failure.
    using TReadProc = std::int32_t (*)(void* user, std::uint8_t* buffer, std::int32_t count);
    // Takes all count bytes from buffer: count, or -1 on failure.
    using TWriteProc = std::int32_t (*)(void* user, const std::uint8_t* buffer, std::int32_t count);
    // The bytes of one read or write of DecodeStream's procedure form.
    static constexpr std::int32_t ProcBlockSize = 32768;

    // Obtains all the memory of its decompressions, from allocator when it is
    // given (lzh_decoder_new_with); EError (LZH_ERROR_MEMORY) when there is none.
    explicit TDecoder(const lzh_allocator* allocator = nullptr) : Handle(lzh_decoder_new_with(allocator)) {
        if (Handle == nullptr) throw EError(LZH_ERROR_MEMORY, "LZH : out of memory");
    }
    ~TDecoder() { lzh_decoder_free(Handle); }
    TDecoder(TDecoder&& other) noexcept : Handle(std::exchange(other.Handle, nullptr)) {}
    TDecoder& operator=(TDecoder&& other) noexcept {
        if (this != &other) {
            lzh_decoder_free(Handle);
            Handle = std::exchange(other.Handle, nullptr);
        }
        return *this;
    }
    TDecoder(const TDecoder&) = delete;
    TDecoder& operator=(const TDecoder&) = delete;

    // File to file (UTF-8 paths): the output appears only after a complete
    // decode; after a failure an earlier file there is as it was.
    void DecodeFile(TPath inPath, TPath outPath) {
        Check(lzh_decode_file(Live(), std::string(inPath).c_str(), std::string(outPath).c_str()));
    }

    // A whole LZH image into the caller's buffer; returns the bytes written. The
    // header's size is checked against the capacity before anything is written.
    std::size_t DecodeMemory(const void* image, std::size_t imageSize, void* out, std::size_t capacity) {
        std::size_t written = 0;
        Check(lzh_decode_memory(Live(), image, imageSize, out, capacity, &written));
        return written;
    }

    // A whole LZH image into a new buffer of the header's size.
    TBytes DecodeMemory(const void* image, std::size_t imageSize) {
        const long long size = OriginalSize(image, imageSize);
        TBytes out(size > 0 ? static_cast<std::size_t>(size) : 0);
        // A bad header fails here with its own code and message.
        out.resize(DecodeMemory(image, imageSize, out.data(), out.size()));
        return out;
    }

#if defined(LZH_HPP_SPAN)
    std::size_t DecodeMemory(std::span<const std::uint8_t> image, std::span<std::uint8_t> out) {
        return DecodeMemory(image.data(), image.size(), out.data(), out.size());
    }
    TBytes DecodeMemory(std::span<const std::uint8_t> image) { return DecodeMemory(image.data(), image.size()); }
#endif

    // Streaming, as lzh_decode_stream_begin and lzh_decode_stream: returns true
    // once every byte of the image has been written to out.
    void BeginStream() { Check(lzh_decode_stream_begin(Live())); }
    bool DecodeStream(lzh_in_buffer& in, lzh_out_buffer& out, bool inputEnds) {
        int finished = 0;
        Check(lzh_decode_stream(Live(), &in, &out, inputEnds ? 1 : 0, &finished));
        return finished != 0;
    }
    // lzh_decode_stream_size and lzh_decode_stream_input_used.
    long long StreamSize() const { return lzh_decode_stream_size(Live()); }
    unsigned long long StreamInputUsed() const { return lzh_decode_stream_input_used(Live()); }

    // A whole LZH image, header first, from read to write in blocks of up to
    // ProcBlockSize bytes, through the streaming decoder. A read of more than it
    // was asked, or a count below -1, and a write that takes fewer bytes than it
    // was given are failures (LZH_ERROR_IO), as is -1 from either procedure.
    void DecodeStream(TReadProc read, TWriteProc write, void* user) {
        if (read == nullptr || write == nullptr) throw EError(LZH_ERROR_ARGUMENT, "LZH : no read or write procedure");
        BeginStream();
        TBytes input(ProcBlockSize), output(ProcBlockSize);
        lzh_in_buffer in{input.data(), 0, 0};
        lzh_out_buffer out{output.data(), output.size(), 0};
        bool inputEnds = false;
        for (bool finished = false; !finished;) {
            if (in.pos == in.size && !inputEnds) {
                const std::int32_t got = read(user, input.data(), ProcBlockSize);
                if (got == -1) throw EError(LZH_ERROR_IO, "LZH : the read procedure failed");
                if (got < 0 || got > ProcBlockSize)
                    throw EError(LZH_ERROR_IO, "LZH : the read procedure returned " + std::to_string(got) +
                                                   " for " + std::to_string(ProcBlockSize) + " bytes asked");
                in.size = static_cast<std::size_t>(got);
                in.pos = 0;
                inputEnds = got == 0;
            }
            finished = DecodeStream(in, out, inputEnds);
            // Whole blocks, and the rest at the end.
            if (out.pos == out.size || (finished && out.pos > 0)) {
                const auto count = static_cast<std::int32_t>(out.pos);
                const std::int32_t put = write(user, output.data(), count);
                if (put == -1) throw EError(LZH_ERROR_IO, "LZH : the write procedure failed");
                if (put != count)
                    throw EError(LZH_ERROR_IO, "LZH : the write procedure took " + std::to_string(put) + " of " +
                                                   std::to_string(count) + " bytes");
                out.pos = 0;
            }
        }
    }

    // The C object, for calls of lzh.h; NULL after a move.
    lzh_decoder* Native() const noexcept { return Handle; }

   private:
    lzh_decoder* Live() const {
        if (Handle == nullptr) throw EError(LZH_ERROR_ARGUMENT, "LZH : the decoder was moved from");
        return Handle;
    }
    void Check(int result) const {
        if (result != LZH_OK) throw EError(result, lzh_decoder_message(Handle));
    }

    lzh_decoder* Handle;
};

class TEncoder {
   public:
    // A new encoder (cost-based parse, one thread), its memory from allocator
    // when it is given (lzh_encoder_new_with, which says what that covers);
    // EError (LZH_ERROR_MEMORY) when there is no memory.
    explicit TEncoder(const lzh_allocator* allocator = nullptr) : Handle(lzh_encoder_new_with(allocator)) {
        if (Handle == nullptr) throw EError(LZH_ERROR_MEMORY, "LZH : out of memory");
    }
    ~TEncoder() { lzh_encoder_free(Handle); }
    TEncoder(TEncoder&& other) noexcept : Handle(std::exchange(other.Handle, nullptr)) {}
    TEncoder& operator=(TEncoder&& other) noexcept {
        if (this != &other) {
            lzh_encoder_free(Handle);
            Handle = std::exchange(other.Handle, nullptr);
        }
        return *this;
    }
    TEncoder(const TEncoder&) = delete;
    TEncoder& operator=(const TEncoder&) = delete;

    // Settings for the encodings that begin after them (lzh_encoder_set_parse / _set_threads).
    void SetParse(lzh_parse parse) { Check(lzh_encoder_set_parse(Live(), parse)); }
    void SetThreads(unsigned threads) { Check(lzh_encoder_set_threads(Live(), threads)); }

    // Compresses inSize bytes into a whole image at out; returns its size.
    std::size_t EncodeMemory(const void* in, std::size_t inSize, void* out, std::size_t capacity) {
        std::size_t written = 0;
        Check(lzh_encode_memory(Live(), in, inSize, out, capacity, &written));
        return written;
    }

    // Compresses inSize bytes into a new buffer holding the whole image, of the
    // image's size (encoded into room for the bound, then shrunk).
    TBytes EncodeMemory(const void* in, std::size_t inSize) {
        TBytes out(EncodeBound(inSize));
        out.resize(EncodeMemory(in, inSize, out.data(), out.size()));
        out.shrink_to_fit();
        return out;
    }

#if defined(LZH_HPP_SPAN)
    std::size_t EncodeMemory(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
        return EncodeMemory(in.data(), in.size(), out.data(), out.size());
    }
    TBytes EncodeMemory(std::span<const std::uint8_t> in) { return EncodeMemory(in.data(), in.size()); }
#endif

    // File to file (UTF-8 paths), as lzh_encode_file: the output appears only
    // when complete; after a failure an earlier file there is as it was.
    void EncodeFile(TPath inPath, TPath outPath) {
        Check(lzh_encode_file(Live(), std::string(inPath).c_str(), std::string(outPath).c_str()));
    }

    // Streaming, as lzh_encode_stream_begin and lzh_encode_stream: returns true
    // once the whole image has been written to out.
    void BeginStream(long long originalSize) { Check(lzh_encode_stream_begin(Live(), originalSize)); }
    bool EncodeStream(lzh_in_buffer& in, lzh_out_buffer& out, bool inputEnds) {
        int finished = 0;
        Check(lzh_encode_stream(Live(), &in, &out, inputEnds ? 1 : 0, &finished));
        return finished != 0;
    }

    // The C object, for calls of lzh.h; NULL after a move.
    lzh_encoder* Native() const noexcept { return Handle; }

   private:
    lzh_encoder* Live() const {
        if (Handle == nullptr) throw EError(LZH_ERROR_ARGUMENT, "LZH : the encoder was moved from");
        return Handle;
    }
    void Check(int result) const {
        if (result != LZH_OK) throw EError(result, lzh_encoder_message(Handle));
    }

    lzh_encoder* Handle;
};

}  // namespace lzh

#endif  // LZH_HPP
