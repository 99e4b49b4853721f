// The C interface's memory form on arbitrary images. The first byte of each
// input picks the output buffer's capacity around the header's size (one less,
// exactly, or one more); the rest is the image. An image whose size does not
// fit must be refused with nothing written; otherwise the result, the message
// and the output must be those of the C++ decoder on the same bytes.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "lzh.h"
#include "lzh/common/errors.h"
#include "lzh/decompress/memory_codec.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

constexpr std::uint8_t Untouched = 0xA5;

// The largest buffer made for an image of `imageSize` bytes. Every bit of the
// bitstream that decoding uses must be there, and no token yields more than 60
// bytes from fewer than 10 bits, so no image decodes to more than 48 bytes per
// byte; a header that claims more than this can only fail, as truncated. Such
// claims get a buffer of this size instead, one too small for them, which tests
// the refusal as well as one byte short does, without making a buffer of
// megabytes for every random header.
std::size_t MaxCapacityFor(std::size_t imageSize) { return 64 * imageSize + 4096; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t* image = data + 1;
    const std::size_t imageSize = size - 1;
    const long long original = lzh_original_size(image, imageSize);
    std::size_t capacity = 64;
    if (original >= 0) {
        const long long wanted = original + data[0] % 3 - 1;
        const auto largest = static_cast<long long>(MaxCapacityFor(imageSize));
        capacity = wanted < 0 ? 0 : static_cast<std::size_t>(std::min(wanted, largest));
    }
    // Kept from run to run; one byte past the capacity must stay as it is.
    static TBytes out;
    out.assign(capacity + 1, Untouched);

    lzh_decoder* d = lzh_decoder_new();
    fuzzsupport::Require(d != nullptr, "a decoder");
    std::size_t written = 12345;
    const int result = lzh_decode_memory(d, image, imageSize, out.data(), capacity, &written);
    const std::string message = lzh_decoder_message(d);
    lzh_decoder_free(d);
    fuzzsupport::Require(out[capacity] == Untouched, "nothing written past the capacity");

    if (original >= 0 && static_cast<unsigned long long>(original) > capacity) {
        fuzzsupport::Require(result == LZH_ERROR_CAPACITY, "too small a buffer is refused");
        fuzzsupport::Require(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == Untouched; }),
                             "nothing written before the capacity check");
        return 0;
    }
    std::string expectedError;
    TBytes expected;
    try {
        expected = lzh::DecodeLzhImage(image, imageSize, "input");
    } catch (const lzh::ELibraryError& e) {
        expectedError = e.what();
    }
    fuzzsupport::Require(message == expectedError,
                         [&] { return "message: got '" + message + "', expected '" + expectedError + "'"; });
    fuzzsupport::Require((result == LZH_OK) == expectedError.empty(), "result agrees with the C++ decoder");
    if (result == LZH_OK) {
        fuzzsupport::Require(written == expected.size(), "size written");
        fuzzsupport::Require(std::equal(expected.begin(), expected.end(), out.begin()), "output");
    } else {
        fuzzsupport::Require(written == 0, "no size after a failure");
    }
    return 0;
}
