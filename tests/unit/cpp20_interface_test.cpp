// The C++ layer's overloads that C++20 adds: the memory forms over std::span.
#include "lzh.hpp"

#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "support/files.h"

namespace {

using testsupport::TBytes;

#if !defined(LZH_HPP_SPAN)
#error "lzh.hpp offers the std::span forms under C++20"
#endif

// Vectors passed directly turn into spans; with two of them, the first is read and the second is
// written.
TEST(Cpp20InterfaceTest, SpanFormsMatchThePointerForms) {
    const TBytes raw = testsupport::ReadFile(testsupport::DataDir() + "/prose.raw");
    lzh::TEncoder encoder;
    const TBytes image = encoder.EncodeMemory(std::span<const std::uint8_t>(raw));
    EXPECT_TRUE(image == encoder.EncodeMemory(raw.data(), raw.size()));
    // As large as the bound, so the returned count must be that of the image and not of the room.
    TBytes room(lzh::EncodeBound(raw.size()));
    EXPECT_EQ(encoder.EncodeMemory(raw, room), image.size());

    lzh::TDecoder decoder;
    EXPECT_TRUE(decoder.DecodeMemory(image) == raw);
    TBytes out(raw.size());
    EXPECT_EQ(decoder.DecodeMemory(image, out), raw.size());
    EXPECT_TRUE(out == raw);
}

}  // namespace
