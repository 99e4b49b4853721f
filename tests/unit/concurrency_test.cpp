// Many decompressions at once in one process, each in its own thread with its
// own decoder object, through every form, over different files: each output
// exact, failures reported to their own thread only. Run under ThreadSanitizer
// by the host-tsan preset.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "lzh.h"
#include "lzh.hpp"
#include "lzh/compress/encoder.h"
#include "lzh/decompress/memory_codec.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

using testsupport::TBytes;

// The plain bytes with the image made from them on the main thread, before any other thread
// starts; the tests compare against both.
struct TSample {
    TBytes Plain;
    TBytes Packed;
};

// Different data per sample, so that a thread decoding another's tables or window shows.
std::vector<TSample> Samples(int count) {
    std::vector<TSample> samples;
    for (int n = 0; n < count; ++n) {
        // Each sample has a length of its own: 40000 bytes for n = 0, 158785 for n = 15. Output
        // from the wrong sample then differs even in size.
        TBytes plain(40000 + static_cast<std::size_t>(n) * 7919);
        std::uint32_t x = 2463534242u + static_cast<std::uint32_t>(n);
        for (std::size_t i = 0; i < plain.size(); ++i) {
            // A xorshift step, which never reaches 0 from a seed that isn't 0. The seed depends on
            // n, so the samples follow different sequences.
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            // Of every 97 bytes, 60 are letters from an alphabet of 3 to 22, depending on n. The
            // other 37 repeat what stands at half the position, which is already written: byte 60
            // copies byte 30.
            plain[i] = i % 97 < 60 ? static_cast<std::uint8_t>('a' + (x % (3 + n % 20))) : plain[i / 2];
        }
        // The compression test picks its parse by the same even and odd rule; change one and the
        // other must follow, or its images no longer match.
        const lzh::TParseMode mode = n % 2 == 0 ? lzh::TParseMode::CostBased : lzh::TParseMode::Greedy;
        samples.push_back({plain, lzh::EncodeLzh(plain.data(), plain.size(), mode)});
    }
    return samples;
}

// Runs work(i) for every i in its own thread, all released at once.
template <class TWork>
void AllAtOnce(int count, TWork work) {
    // Holds the threads back until all of them exist. Otherwise the first could be done before the
    // last one starts and nothing would overlap.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, i] {
            while (!go.load()) std::this_thread::yield();
            work(i);
        });
    go = true;
    // The threads use go and work by reference, so both must live until the last join.
    for (std::thread& t : threads) t.join();
}

// With four forms chosen by i % 4, each form runs in four threads.
constexpr int ThreadCount = 16;

TEST(ConcurrencyTest, ThreadsDecodeDifferentFilesAtOnceThroughEveryForm) {
    const std::vector<TSample> samples = Samples(ThreadCount);
    const testsupport::TTempDir dir;
    for (int i = 0; i < ThreadCount; ++i)
        testsupport::WriteFile(dir / ("in" + std::to_string(i) + ".lzh"), samples[static_cast<std::size_t>(i)].Packed);
    // Sized before the threads start and not resized while they run. Each thread touches only the
    // element with its own index, so no lock is needed.
    std::vector<TBytes> outputs(ThreadCount);
    std::vector<std::string> failures(ThreadCount);
    AllAtOnce(ThreadCount, [&](int i) {
        const TSample& s = samples[static_cast<std::size_t>(i)];
        const std::string in = dir / ("in" + std::to_string(i) + ".lzh");
        const std::string out = dir / ("out" + std::to_string(i) + ".bin");
        TBytes& got = outputs[static_cast<std::size_t>(i)];
        std::string& failure = failures[static_cast<std::size_t>(i)];
        // An exception that leaves a thread's function ends the whole process, so it becomes this
        // thread's failure text and the main thread reports it.
        try {
            switch (i % 4) {
                case 0: {  // C, file to file
                    lzh_decoder* d = lzh_decoder_new();
                    // The message is copied into a string before the decoder that holds it is
                    // freed.
                    if (lzh_decode_file(d, in.c_str(), out.c_str()) != LZH_OK) failure = lzh_decoder_message(d);
                    lzh_decoder_free(d);
                    got = testsupport::ReadFile(out);
                    break;
                }
                case 1: {  // C, memory to memory, one decoder for two images in turn
                    lzh_decoder* d = lzh_decoder_new();
                    got.resize(s.Plain.size());
                    std::size_t size = 0;
                    for (int again = 0; again < 2; ++again)
                        if (lzh_decode_memory(d, s.Packed.data(), s.Packed.size(), got.data(), got.size(), &size) !=
                            LZH_OK)
                            failure = lzh_decoder_message(d);
                    // Takes the size reported by the last decode, so a wrong size shows in the
                    // comparison even if the bytes are right.
                    got.resize(size);
                    lzh_decoder_free(d);
                    break;
                }
                case 2: {  // C++, file to file
                    lzh::TDecoder decoder;
                    decoder.DecodeFile(in, out);
                    got = testsupport::ReadFile(out);
                    break;
                }
                default:  // the memory helper over a streaming decode
                    got = lzh::DecodeLzhImage(s.Packed.data(), s.Packed.size(), in);
            }
        } catch (const std::exception& e) {
            failure = e.what();
        }
    });
    // The checks wait until all threads have been joined, so the results can be read without a
    // lock.
    for (int i = 0; i < ThreadCount; ++i) {
        EXPECT_EQ(failures[static_cast<std::size_t>(i)], "") << i;
        EXPECT_TRUE(outputs[static_cast<std::size_t>(i)] == samples[static_cast<std::size_t>(i)].Plain) << i;
    }
}

// Decoder objects are independent: no table of open files or other state of
// the process stops one from reading a file that another is reading.
TEST(ConcurrencyTest, ThreadsDecodeTheSameInputFileAtOnce) {
    constexpr int Readers = 8;
    const TSample sample = Samples(1).front();
    const testsupport::TTempDir dir;
    const std::string in = dir / "shared.lzh";
    testsupport::WriteFile(in, sample.Packed);
    std::vector<std::string> failures(Readers);
    std::vector<TBytes> outputs(Readers);
    AllAtOnce(Readers, [&](int i) {
        // Only the input is shared. Each reader writes an output of its own, so a failure can't
        // come from two threads replacing the same file.
        const std::string out = dir / ("out" + std::to_string(i) + ".bin");
        lzh_decoder* d = lzh_decoder_new();
        // Several rounds each, so that the threads' opens and reads overlap.
        for (int round = 0; round < 10; ++round)
            if (lzh_decode_file(d, in.c_str(), out.c_str()) != LZH_OK)
                failures[static_cast<std::size_t>(i)] += std::string(lzh_decoder_message(d)) + "\n";
        lzh_decoder_free(d);
        // Reads what the last round left; the rounds before it are judged by their result codes.
        outputs[static_cast<std::size_t>(i)] = testsupport::ReadFile(out);
    });
    for (int i = 0; i < Readers; ++i) {
        EXPECT_EQ(failures[static_cast<std::size_t>(i)], "") << i;
        EXPECT_TRUE(outputs[static_cast<std::size_t>(i)] == sample.Plain) << i;
    }
}

TEST(ConcurrencyTest, AFailingDecodeTellsOnlyItsOwnThread) {
    const std::vector<TSample> samples = Samples(ThreadCount);
    std::vector<std::string> messages(ThreadCount);
    std::vector<int> results(ThreadCount);
    AllAtOnce(ThreadCount, [&](int i) {
        TBytes packed = samples[static_cast<std::size_t>(i)].Packed;
        // Threads 0, 3, 6, 9, 12 and 15 fail while the other ten succeed, so both kinds have
        // neighbours of the other.
        const bool damaged = i % 3 == 0;
        if (damaged) packed.resize(packed.size() / 2);  // cut short: the bitstream ends early
        lzh_decoder* d = lzh_decoder_new();
        // The full size even for a damaged image, whose header still states it, so the error has
        // to come from the bitstream and not from the capacity check.
        TBytes out(samples[static_cast<std::size_t>(i)].Plain.size());
        results[static_cast<std::size_t>(i)] =
            lzh_decode_memory(d, packed.data(), packed.size(), out.data(), out.size(), nullptr);
        messages[static_cast<std::size_t>(i)] = lzh_decoder_message(d);
        // Wrong bytes with a good result are reported through the message, which must be empty for
        // an undamaged image.
        if (!damaged && out != samples[static_cast<std::size_t>(i)].Plain) messages[static_cast<std::size_t>(i)] = "wrong";
        lzh_decoder_free(d);
    });
    for (int i = 0; i < ThreadCount; ++i) {
        const bool damaged = i % 3 == 0;
        EXPECT_EQ(results[static_cast<std::size_t>(i)], damaged ? LZH_ERROR_FORMAT : LZH_OK) << i;
        EXPECT_EQ(messages[static_cast<std::size_t>(i)], damaged ? "LZH : Unexpected end of compressed data" : "")
            << i;
    }
}

TEST(ConcurrencyTest, ThreadsCompressAtOnceAndEachImageIsTheSameAsAlone) {
    const std::vector<TSample> samples = Samples(8);
    std::vector<TBytes> packed(samples.size());
    AllAtOnce(static_cast<int>(samples.size()), [&](int i) {
        const TSample& s = samples[static_cast<std::size_t>(i)];
        TBytes out(lzh_encode_bound(s.Plain.size()));
        // Must agree with the mode that Samples used for the same index, as the images are
        // compared byte for byte.
        const lzh_parse parse = i % 2 == 0 ? LZH_PARSE_COST_BASED : LZH_PARSE_GREEDY;
        lzh_encoder* e = lzh_encoder_new();
        std::size_t size = 0;
        // Whichever step fails, the size ends as 0, and the empty image then can't equal the
        // expected one.
        if (e == nullptr || lzh_encoder_set_parse(e, parse) != LZH_OK ||
            lzh_encode_memory(e, s.Plain.data(), s.Plain.size(), out.data(), out.size(), &size) != LZH_OK)
            size = 0;
        lzh_encoder_free(e);
        out.resize(size);
        packed[static_cast<std::size_t>(i)] = out;
    });
    // The expected images came from EncodeLzh, one after another, so this also holds the C
    // interface to the same output as the C++ function.
    for (std::size_t i = 0; i < samples.size(); ++i) EXPECT_TRUE(packed[i] == samples[i].Packed) << i;
}

}  // namespace
