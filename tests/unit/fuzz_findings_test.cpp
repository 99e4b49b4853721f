// What fuzzing found, each case pinned where the sanitizer presets run it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "lzh.h"

namespace {

// An empty output room may be passed as NULL; handing out no bytes into it
// must not pass the NULL pointer on to memcpy (undefined even for 0 bytes).
TEST(FuzzFindingsTest, StreamDecoderTakesANullRoomOfSizeZero) {
    const std::vector<std::uint8_t> image = {0x21, 0x48, 0x5A, 0x4C, 0, 0, 0, 0};
    lzh_decoder* d = lzh_decoder_new();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(lzh_decode_stream_begin(d), LZH_OK);
    lzh_in_buffer in{image.data(), image.size(), 0};
    lzh_out_buffer out{nullptr, 0, 0};
    int finished = 0;
    EXPECT_EQ(lzh_decode_stream(d, &in, &out, 1, &finished), LZH_OK);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(in.pos, image.size());
    lzh_decoder_free(d);
}

}  // namespace
