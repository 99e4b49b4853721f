// Objects made with a caller's allocator: the decoder's fixed memory as lzh.h
// states it, taken when the object is made and never again; the encoder's
// from the allocator too; every block given back by the object's free; and an
// allocator that runs out at any block, which fails cleanly.
#include "lzh.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/c_objects.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

using testsupport::TBytes;
using testsupport::TDecoderPtr;
using testsupport::TEncoderPtr;

// Counts the blocks and bytes it gives; runs out after FailAt - 1 blocks when FailAt is set.
struct TCountingMemory {
    // Counts every request, the refused one included, so after a full run it is the number of
    // points at which an allocation can fail.
    int Calls = 0;
    // At 0 nothing is refused, because Calls is already 1 when the first request compares it.
    int FailAt = 0;
    // Blocks given and not yet returned; 0 once the owner has given everything back.
    long Live = 0;
    // The sum of all sizes granted. Free doesn't lower it, so it is a total and not a peak.
    std::size_t Bytes = 0;

    static void* Alloc(void* opaque, size_t size) {
        auto& self = *static_cast<TCountingMemory*>(opaque);
        // Refuses just the one request whose number equals FailAt. With FailAt = 3, requests 1 and
        // 2 get blocks, 3 gets null and 4 gets a block again, so the caller has to give up on a
        // single refusal.
        if (++self.Calls == self.FailAt) return nullptr;
        void* block = std::malloc(size);
        if (block != nullptr) {
            ++self.Live;
            self.Bytes += size;
        }
        return block;
    }
    static void Free(void* opaque, void* block) {
        --static_cast<TCountingMemory*>(opaque)->Live;
        std::free(block);
    }
    // The allocator carries the address of this object, which must therefore stay in place and
    // outlive everything made with it. The tests declare it before the scope that holds the
    // encoder or decoder.
    lzh_allocator Allocator() { return {Alloc, Free, this}; }
};

TBytes Sample() {
    TBytes bytes(300000);
    // In every 509 bytes, 300 run through the letters a to k and 209 take the low byte of i * 7;
    // at i = 300 that is 2100 mod 256 = 52. The data so has both easy repeats and more varied
    // stretches.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 509 < 300 ? 'a' + i % 11 : i * 7);
    return bytes;
}

// The reference image from an encoder with the default allocator, cut down from the bound to its
// real size.
TBytes EncodeOnTheHeap(const TBytes& plain, unsigned threads) {
    const TEncoderPtr e(lzh_encoder_new());
    lzh_encoder_set_threads(e.get(), threads);
    TBytes image(lzh_encode_bound(plain.size()));
    size_t size = 0;
    EXPECT_EQ(lzh_encode_memory(e.get(), plain.data(), plain.size(), image.data(), image.size(), &size), LZH_OK);
    image.resize(size);
    return image;
}

TEST(CallerAllocatorTest, TheDecoderTakesItsStatedMemoryOnceAndGivesItAllBack) {
    const TBytes plain = Sample();
    const TBytes image = EncodeOnTheHeap(plain, 1);
    testsupport::TTempDir dir;
    testsupport::WriteFile(dir / "in.lzh", image);
    TCountingMemory memory;
    const lzh_allocator allocator = memory.Allocator();
    {
        const TDecoderPtr d(lzh_decoder_new_with(&allocator));
        ASSERT_NE(d, nullptr);
        // The object, two block buffers and four work tables: the memory lzh.h states.
        EXPECT_EQ(memory.Live, 7);
        // The buffers and tables alone come to 74056 bytes. The limit of 81920 leaves 7864 for the
        // object itself.
        EXPECT_GE(memory.Bytes, 2u * 32784 + 4096 + 1256 + 1882 + 1254);
        EXPECT_LE(memory.Bytes, 80u * 1024);
        // Taken before any decoding, so that the comparison at the end covers the memory, file and
        // stream forms together.
        const int madeWith = memory.Calls;

        TBytes out(plain.size());
        size_t size = 0;
        EXPECT_EQ(lzh_decode_memory(d.get(), image.data(), image.size(), out.data(), out.size(), &size), LZH_OK);
        EXPECT_TRUE(out == plain);
        EXPECT_EQ(lzh_decode_file(d.get(), (dir / "in.lzh").c_str(), (dir / "out").c_str()), LZH_OK);
        EXPECT_TRUE(testsupport::ReadFile(dir / "out") == plain);
        EXPECT_EQ(lzh_decode_stream_begin(d.get()), LZH_OK);
        lzh_in_buffer in{image.data(), image.size(), 0};
        lzh_out_buffer o{out.data(), out.size(), 0};
        int finished = 0;
        // The whole image and room for the whole output are there at once, so one call has to
        // finish the stream.
        EXPECT_EQ(lzh_decode_stream(d.get(), &in, &o, 1, &finished), LZH_OK);
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(memory.Calls, madeWith) << "no decoding call takes more";
    }
    // Checked outside the inner scope, after the decoder has been freed; the count would still be
    // 7 inside it.
    EXPECT_EQ(memory.Live, 0);
}

TEST(CallerAllocatorTest, TheEncoderTakesFromTheAllocatorAndGivesItAllBack) {
    const TBytes plain = Sample();
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        // Made with the same number of threads, so the test asks nothing about whether images
        // agree between 1 thread and 4.
        const TBytes expected = EncodeOnTheHeap(plain, threads);
        testsupport::TTempDir dir;
        testsupport::WriteFile(dir / "in", plain);
        TCountingMemory memory;
        const lzh_allocator allocator = memory.Allocator();
        {
            const TEncoderPtr e(lzh_encoder_new_with(&allocator));
            ASSERT_NE(e, nullptr);
            lzh_encoder_set_threads(e.get(), threads);
            TBytes image(lzh_encode_bound(plain.size()));
            size_t size = 0;
            EXPECT_EQ(lzh_encode_memory(e.get(), plain.data(), plain.size(), image.data(), image.size(), &size),
                      LZH_OK);
            image.resize(size);
            EXPECT_TRUE(image == expected);
            EXPECT_EQ(lzh_encode_file(e.get(), (dir / "in").c_str(), (dir / "out.lzh").c_str()), LZH_OK);
            EXPECT_TRUE(testsupport::ReadFile(dir / "out.lzh") == expected);
            // The text window and the match tables: far more than the object alone.
            EXPECT_GT(memory.Bytes, 256u * 1024);
        }
        EXPECT_EQ(memory.Live, 0);
    }
}

// A first run without refusals counts the requests of making an encoder and compressing once. The
// loop then repeats that work and refuses a different request each time, so each step that
// allocates has its turn.
TEST(CallerAllocatorTest, AnAllocatorThatRunsOutAtAnyBlockFailsCleanly) {
    const TBytes plain = Sample();
    TCountingMemory counted;
    const lzh_allocator countedAllocator = counted.Allocator();
    {
        const TEncoderPtr e(lzh_encoder_new_with(&countedAllocator));
        TBytes image(lzh_encode_bound(plain.size()));
        ASSERT_EQ(lzh_encode_memory(e.get(), plain.data(), plain.size(), image.data(), image.size(), nullptr), LZH_OK);
    }
    for (int failAt = 1; failAt <= counted.Calls; ++failAt) {
        SCOPED_TRACE(failAt);
        TCountingMemory memory;
        memory.FailAt = failAt;
        const lzh_allocator allocator = memory.Allocator();
        {
            const TDecoderPtr d(lzh_decoder_new_with(&allocator));
            // Refusing any of the requests 1 to 7 must leave no decoder; from 8 on the refusal
            // comes too late to matter to it.
            EXPECT_EQ(d == nullptr, failAt <= 7) << "the decoder takes 7 blocks";
        }
        EXPECT_EQ(memory.Live, 0);
        // The decoder has used up some numbers, so the count starts again to make failAt refer to
        // the encoder's own requests.
        memory.Calls = 0;
        {
            const TEncoderPtr e(lzh_encoder_new_with(&allocator));
            // An early refusal means that no encoder is made. If there is one, the refused request
            // is still ahead and must strike during the compression.
            if (e != nullptr) {
                TBytes image(lzh_encode_bound(plain.size()));
                EXPECT_EQ(lzh_encode_memory(e.get(), plain.data(), plain.size(), image.data(), image.size(), nullptr),
                          LZH_ERROR_MEMORY);
                EXPECT_STREQ(lzh_encoder_message(e.get()), "LZH : out of memory");
            }
        }
        EXPECT_EQ(memory.Live, 0);
    }
    // With no function to allocate, both constructors must return null, although the other two
    // fields are filled.
    const lzh_allocator incomplete{nullptr, TCountingMemory::Free, &counted};
    EXPECT_EQ(lzh_decoder_new_with(&incomplete), nullptr);
    EXPECT_EQ(lzh_encoder_new_with(&incomplete), nullptr);
}

}  // namespace
