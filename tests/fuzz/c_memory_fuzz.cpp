// The C interface's memory form on arbitrary images. The first byte of each
// input picks the output buffer's capacity around the header's size (one less,
// exactly, or one more); the rest is the image. An image whose size does not
// fit must be refused with nothing written; otherwise the result, the message
// and the output must be those of the C++ decoder on the same bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "lzh.h"
#include "lzh/common/errors.h"
#include "lzh/decompress/memory_codec.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

// Headers may claim up to 2 GB; buffers beyond this are not made.
constexpr std::size_t MaxCapacity = std::size_t{1} << 24;
constexpr std::uint8_t Untouched = 0xA5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t* image = data + 1;
    const std::size_t imageSize = size - 1;
    const long long original = lzh_original_size(image, imageSize);
    std::size_t capacity = 64;
    if (original >= 0) {
        const long long wanted = original + data[0] % 3 - 1;
        capacity = wanted < 0 ? 0 : static_cast<std::size_t>(std::min<long long>(wanted, MaxCapacity));
    }
    TBytes out(capacity + 1, Untouched);  // one byte past the capacity that must stay as it is

    lzh_decoder* d = lzh_decoder_new();
    fuzzsupport::Require(d != nullptr, "a decoder");
    std::size_t written = 12345;
    const int result = lzh_decode_memory(d, image, imageSize, out.data(), capacity, &written);
    const std::string message = lzh_decoder_message(d);
    lzh_decoder_free(d);
    fuzzsupport::Require(out[capacity] == Untouched, "nothing written past the capacity");

    if (original >= 0 && static_cast<unsigned long long>(original) > capacity) {
        fuzzsupport::Require(result == LZH_ERROR_CAPACITY, "too small a buffer is refused");
        fuzzsupport::Require(TBytes(out.begin(), out.end() - 1) == TBytes(capacity, Untouched),
                             "nothing written before the capacity check");
        return 0;
    }
    std::string expectedError;
    TBytes expected;
    try {
        expected = lzh::DecodeLzhImage(image, imageSize, "input");
    } catch (const runtime::Exception& e) {
        expectedError = e.what();
    }
    fuzzsupport::Require(message == expectedError, "message: got '" + message + "', expected '" + expectedError + "'");
    fuzzsupport::Require((result == LZH_OK) == expectedError.empty(), "result agrees with the C++ decoder");
    if (result == LZH_OK) {
        fuzzsupport::Require(written == expected.size(), "size written");
        fuzzsupport::Require(TBytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written)) == expected,
                             "output");
    } else {
        fuzzsupport::Require(written == 0, "no size after a failure");
    }
    return 0;
}
