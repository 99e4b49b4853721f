// The in-memory decoding with a block sink: the same bytes and the same errors as
// the per-byte procedures (DecodeLzhImage), for every vector, for cuts of the
// bitstream and for a stream that overruns its size; and exact from several
// threads at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "lzh/decoder.h"
#include "lzh/encoder.h"
#include "lzh/format.h"
#include "lzh/header.h"
#include "lzh/memory_codec.h"
#include "support/files.h"

namespace {

using testsupport::TBytes;

// The decoded bytes, or the message of the error.
struct TOutcome {
    // Empty whenever Error is set: both Through functions clear it in their catch, so two failures
    // compare by message alone and not by how many bytes came out before the throw.
    TBytes Bytes;
    std::string Error;
    bool operator==(const TOutcome& other) const { return Bytes == other.Bytes && Error == other.Error; }
};

// The reference side. The name "packed" must be the one ThroughBuffer passes to the header check,
// since a message that quotes it would otherwise differ.
TOutcome ThroughProcedures(const TBytes& image) {
    TOutcome outcome;
    try {
        outcome.Bytes = lzh::DecodeLzhImage(image.data(), image.size(), "packed");
    } catch (const std::exception& e) {
        outcome.Bytes.clear();
        outcome.Error = e.what();
    }
    return outcome;
}

// The side under test: checks the header, then hands the rest of the image to the buffer decoder,
// whose sink collects the blocks in the order they come.
TOutcome ThroughBuffer(const TBytes& image) {
    TOutcome outcome;
    std::size_t largestBlock = 0;
    try {
        const std::int32_t size = lzh::CheckLzhHeader(image.data(), image.size(), "packed");
        // The subtraction is unsigned and would wrap for an image shorter than the header, so it
        // relies on CheckLzhHeader having thrown first. The cut test can pass such images.
        lzh::DecodeLzhBuffer(size, image.data() + lzh::HeaderSize, image.size() - lzh::HeaderSize,
                             [&](const std::uint8_t* bytes, std::size_t count) {
                                 outcome.Bytes.insert(outcome.Bytes.end(), bytes, bytes + count);
                                 largestBlock = std::max(largestBlock, count);
                             });
    } catch (const std::exception& e) {
        outcome.Bytes.clear();
        outcome.Error = e.what();
    }
    // Stands after the catch so that blocks handed over before an error are measured too. With no
    // block at all it compares 0.
    EXPECT_LE(largestBlock, static_cast<std::size_t>(lzh::IoBlockSize));
    return outcome;
}

std::vector<std::string> PackedFilesIn(const std::string& dir) {
    std::vector<std::string> paths;
    // With an error_code, a folder that can't be opened gives an empty range instead of an
    // exception, so the tests go on with the images built in memory.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.path().extension() == ".lzh") paths.push_back(entry.path().string());
    return paths;
}

// Files of every size class: tiny, several blocks, copies across block edges.
std::vector<TBytes> Images() {
    std::vector<TBytes> images;
    for (const std::string& dir : {testsupport::VectorDir(), testsupport::DataDir()})
        for (const std::string& path : PackedFilesIn(dir)) images.push_back(testsupport::ReadFile(path));
    // A period of 35 bytes: 7 that follow i, then 28 times 'a'. For i = 0..6 the bytes are 0..6,
    // for 7..34 they are 'a', and 35..41 give 35..41 again from i.
    TBytes runs;
    for (int i = 0; i < 200000; ++i) runs.push_back(static_cast<std::uint8_t>((i / 7) % 5 == 0 ? i : 'a'));
    images.push_back(lzh::EncodeLzh(runs.data(), runs.size()));
    images.push_back(lzh::EncodeLzh(nullptr, 0));
    return images;
}

TEST(BufferDecodeTest, WholeFilesDecodeAsThroughTheProcedures) {
    for (const TBytes& image : Images()) {
        const TOutcome expected = ThroughProcedures(image);
        // Without this, an image that both sides refuse with the same message would count as a
        // match.
        ASSERT_EQ(expected.Error, "");
        EXPECT_TRUE(ThroughBuffer(image) == expected) << "image of " << image.size() << " bytes";
    }
}

TEST(BufferDecodeTest, CutAndOverrunningStreamsFailAsThroughTheProcedures) {
    for (const TBytes& image : Images()) {
        // From no bitstream at all, through its first byte alone, to all but the last byte of the
        // image.
        std::vector<std::size_t> cuts = {lzh::HeaderSize, lzh::HeaderSize + 1, image.size() / 2, image.size() - 1};
        for (const std::size_t cut : cuts) {
            // A cut at or past the end removes nothing, which happens for tiny images with the two
            // cuts near HeaderSize.
            if (cut >= image.size()) continue;
            const TBytes damaged(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(cut));
            const TOutcome expected = ThroughProcedures(damaged);
            EXPECT_TRUE(ThroughBuffer(damaged) == expected) << "cut at " << cut << ": " << expected.Error;
        }
        // A smaller OriginalSize makes the last copy run past it, or leaves bits unread.
        TBytes shorter = image;
        const std::int32_t size = lzh::ReadLittleEndian32(image.data() + lzh::SignatureSize);
        // Keeps the reduced size at 1 or more; a size of 0 would become -1, a header error instead
        // of an overrun.
        if (size < 2) continue;
        lzh::WriteLittleEndian32(shorter.data() + lzh::SignatureSize, static_cast<std::uint32_t>(size - 1));
        EXPECT_TRUE(ThroughBuffer(shorter) == ThroughProcedures(shorter)) << "size " << size - 1;
    }
}

TEST(BufferDecodeTest, SeveralThreadsDecodeAtOnce) {
    const std::vector<TBytes> images = Images();
    std::vector<TOutcome> expected;
    for (const TBytes& image : images) expected.push_back(ThroughProcedures(image));
    constexpr int Rounds = 3;
    // An int for each thread, not a bool: the elements of std::vector<bool> share words, so
    // threads writing neighbours would race.
    std::vector<int> exact(images.size() * Rounds, 0);
    std::vector<std::thread> threads;
    // The index wraps round the images, so each is decoded by Rounds threads. With 4 images,
    // threads 1, 5 and 9 all take image 1 and read the same const bytes.
    for (std::size_t t = 0; t < exact.size(); ++t)
        threads.emplace_back([&, t] { exact[t] = ThroughBuffer(images[t % images.size()]) == expected[t % images.size()]; });
    for (std::thread& thread : threads) thread.join();
    for (std::size_t t = 0; t < exact.size(); ++t) EXPECT_EQ(exact[t], 1) << "image " << t % images.size();
}

}  // namespace
