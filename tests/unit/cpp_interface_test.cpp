// The header-only C++ layer over lzh.h: its forms, its exception with the C
// code and message, hostile read and write procedures, null pointers and
// moved-from objects.
#include "lzh.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/files.h"
#include "support/stream_builder.h"
#include "support/temp_dir.h"

namespace {

using testsupport::TBytes;

// Runs work and returns the code and message of the lzh::EError it raises.
template <class TWork>
std::pair<int, std::string> ErrorOf(TWork work) {
    try {
        work();
    } catch (const lzh::EError& e) {
        return {e.Code(), e.what()};
    }
    return {LZH_OK, ""};
}

const TBytes& Prose() {
    static const TBytes bytes = testsupport::ReadFile(testsupport::DataDir() + "/prose.lzh");
    return bytes;
}
const TBytes& ProseRaw() {
    static const TBytes bytes = testsupport::ReadFile(testsupport::DataDir() + "/prose.raw");
    return bytes;
}

TEST(CppInterfaceTest, MemoryFileAndEncoderForms) {
    lzh::TDecoder decoder;
    EXPECT_EQ(decoder.DecodeMemory(Prose().data(), Prose().size()), ProseRaw());
    const TBytes plain = testsupport::Text("MZ plain");
    EXPECT_EQ(ErrorOf([&] { decoder.DecodeMemory(plain.data(), plain.size()); }),
              std::make_pair(int{LZH_ERROR_FORMAT}, std::string("Lzrw1 : input : NOT A COMPRESSED FILE !")));

    const testsupport::TTempDir dir;
    testsupport::WriteFile(dir / "in.lzh", Prose());
    decoder.DecodeFile(dir / "in.lzh", dir / "out.txt");
    EXPECT_EQ(testsupport::ReadFile(dir / "out.txt"), ProseRaw());
    EXPECT_EQ(ErrorOf([&] { decoder.DecodeFile(dir / "missing", dir / "out.txt"); }).first, LZH_ERROR_IO);
    EXPECT_EQ(testsupport::ReadFile(dir / "out.txt"), ProseRaw()) << "kept after the failure";

    lzh::TEncoder encoder;
    encoder.SetParse(LZH_PARSE_GREEDY);
    const TBytes packed = encoder.EncodeMemory(ProseRaw().data(), ProseRaw().size());
    EXPECT_EQ(decoder.DecodeMemory(packed.data(), packed.size()), ProseRaw());
    // A value from outside the program, as a C caller may pass it.
    const int outsideTheEnumeration = std::atoi("7");
    EXPECT_EQ(ErrorOf([&] { encoder.SetParse(static_cast<lzh_parse>(outsideTheEnumeration)); }).first,
              LZH_ERROR_ARGUMENT);
    // Both streaming forms, a byte of input at a time, give the one-shot forms' bytes.
    encoder.BeginStream(static_cast<long long>(ProseRaw().size()));
    TBytes streamed(lzh::EncodeBound(ProseRaw().size()));
    lzh_out_buffer image{streamed.data(), streamed.size(), 0};
    for (std::size_t i = 0; i < ProseRaw().size(); ++i) {
        lzh_in_buffer in{ProseRaw().data() + i, 1, 0};
        encoder.EncodeStream(in, image, false);
    }
    lzh_in_buffer none{nullptr, 0, 0};
    EXPECT_TRUE(encoder.EncodeStream(none, image, true));
    streamed.resize(image.pos);
    EXPECT_EQ(streamed, packed);
    decoder.BeginStream();
    TBytes back(ProseRaw().size());
    lzh_out_buffer plainOut{back.data(), back.size(), 0};
    bool finished = false;
    for (std::size_t i = 0; i < streamed.size(); ++i) {
        lzh_in_buffer in{streamed.data() + i, 1, 0};
        finished = decoder.DecodeStream(in, plainOut, i + 1 == streamed.size());
    }
    EXPECT_TRUE(finished);
    EXPECT_EQ(back, ProseRaw());
    EXPECT_EQ(decoder.StreamInputUsed(), streamed.size());
    EXPECT_STREQ(lzh::EError(LZH_ERROR_IO, "x").CodeName(), "LZH_ERROR_IO");
    EXPECT_EQ(lzh::VersionNumber(), static_cast<unsigned>(LZH_VERSION_NUMBER));
}

// An image handed out by a read procedure that may misbehave on a chosen call,
// and a write procedure that may take fewer bytes than it is given.
struct TProcs {
    const TBytes* In = nullptr;
    std::size_t Pos = 0;
    std::int32_t ReadPiece = 1;  // bytes per read at most
    int BadReadCall = 0;         // 1-based; 0: none
    std::int32_t BadReadResult = 0;
    int Reads = 0;
    TBytes Out;
    std::int32_t WriteResultDelta = 0;  // added to the count a write reports

    static std::int32_t Read(void* user, std::uint8_t* buffer, std::int32_t count) {
        auto& self = *static_cast<TProcs*>(user);
        const auto n = static_cast<std::int32_t>(
            std::min<std::size_t>({static_cast<std::size_t>(count), static_cast<std::size_t>(self.ReadPiece),
                                   self.In->size() - self.Pos}));
        std::memcpy(buffer, self.In->data() + self.Pos, static_cast<std::size_t>(n));
        self.Pos += static_cast<std::size_t>(n);
        return ++self.Reads == self.BadReadCall ? self.BadReadResult : n;
    }
    static std::int32_t Write(void* user, const std::uint8_t* buffer, std::int32_t count) {
        auto& self = *static_cast<TProcs*>(user);
        self.Out.insert(self.Out.end(), buffer, buffer + count);
        return count + self.WriteResultDelta;
    }
};

// Several blocks of output, so that the procedures are called many times.
const TBytes& Large() {
    static const TBytes bytes = [] {
        TBytes plain(200000);
        for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>(i * i >> 9);
        return plain;
    }();
    return bytes;
}

TEST(CppInterfaceTest, StreamFormThroughProceduresChecksEveryCount) {
    lzh::TDecoder decoder;
    const TBytes packed = lzh::TEncoder().EncodeMemory(Large().data(), Large().size());
    for (const std::int32_t piece : {1, 1000, 1 << 20}) {
        TProcs procs{&packed, 0, piece, 0, 0, 0, {}, 0};
        decoder.DecodeStream(TProcs::Read, TProcs::Write, &procs);
        EXPECT_TRUE(procs.Out == Large()) << piece;
    }
    struct TCase {
        const char* what;
        std::int32_t readResult;  // of the second read; 0: none is bad
        std::int32_t writeDelta;
        std::string message;
    };
    const TCase cases[] = {
        {"a read fails", -1, 0, "LZH : the read procedure failed"},
        {"a read returns -2", -2, 0, "LZH : the read procedure returned -2 for 32768 bytes asked"},
        {"a read returns more than asked", 32769, 0,
         "LZH : the read procedure returned 32769 for 32768 bytes asked"},
        {"a write fails", 0, -1 - 32768, "LZH : the write procedure failed"},
        {"a write takes one byte fewer", 0, -1, "LZH : the write procedure took 32767 of 32768 bytes"},
        {"a write reports one byte more", 0, 1, "LZH : the write procedure took 32769 of 32768 bytes"},
    };
    for (const TCase& c : cases) {
        TProcs procs{&packed, 0, 1000, c.readResult != 0 ? 2 : 0, c.readResult, 0, {}, c.writeDelta};
        EXPECT_EQ(ErrorOf([&] { decoder.DecodeStream(TProcs::Read, TProcs::Write, &procs); }),
                  std::make_pair(int{LZH_ERROR_IO}, c.message))
            << c.what;
    }
    EXPECT_EQ(ErrorOf([&] { decoder.DecodeStream(nullptr, TProcs::Write, nullptr); }).first, LZH_ERROR_ARGUMENT);
}

TEST(CppInterfaceTest, NullPointersAndMovedFromObjectsRaiseInsteadOfCrashing) {
    lzh::TDecoder decoder;
    std::uint8_t out[4];
    EXPECT_EQ(ErrorOf([&] { decoder.DecodeMemory(nullptr, 4, out, sizeof out); }).first, LZH_ERROR_ARGUMENT);
    EXPECT_EQ(ErrorOf([&] { decoder.DecodeMemory(Prose().data(), Prose().size(), nullptr, 100); }).first,
              LZH_ERROR_ARGUMENT);

    lzh::TDecoder taker(std::move(decoder));
    EXPECT_EQ(taker.DecodeMemory(Prose().data(), Prose().size()), ProseRaw());
    const auto moved = std::make_pair(int{LZH_ERROR_ARGUMENT}, std::string("LZH : the decoder was moved from"));
    EXPECT_EQ(ErrorOf([&] { decoder.DecodeMemory(Prose().data(), Prose().size()); }), moved);
    EXPECT_EQ(ErrorOf([&] { decoder.DecodeFile("a", "b"); }), moved);
    EXPECT_EQ(ErrorOf([&] { decoder.BeginStream(); }), moved);
    EXPECT_EQ(ErrorOf([&] { decoder.StreamSize(); }), moved);
    EXPECT_EQ(decoder.Native(), nullptr);
    decoder = std::move(taker);
    EXPECT_EQ(decoder.DecodeMemory(Prose().data(), Prose().size()), ProseRaw()) << "usable again after a move in";

    lzh::TEncoder encoder;
    lzh::TEncoder encoderTaker(std::move(encoder));
    EXPECT_EQ(ErrorOf([&] { encoder.SetThreads(2); }),
              std::make_pair(int{LZH_ERROR_ARGUMENT}, std::string("LZH : the encoder was moved from")));
    EXPECT_EQ(ErrorOf([&] { encoder.EncodeMemory(out, 1); }).first, LZH_ERROR_ARGUMENT);
}

}  // namespace

namespace {

// The new buffer of EncodeMemory is the image's size, not the bound's, and
// the file form of the encoder gives the same image; paths may be any string
// that converts to the path type (a literal, a std::string).
TEST(CppInterfaceTest, EncodedImagesAreTheirOwnSizeInMemoryAndInFiles) {
    lzh::TEncoder encoder;
    const TBytes image = encoder.EncodeMemory(ProseRaw().data(), ProseRaw().size());
    EXPECT_EQ(image.capacity(), image.size());
    EXPECT_LT(image.size(), lzh::EncodeBound(ProseRaw().size()));

    const testsupport::TTempDir dir;
    const std::string raw = dir / "prose.raw", packed = dir / "prose.lzh";
    testsupport::WriteFile(raw, ProseRaw());
    encoder.EncodeFile(raw, packed.c_str());
    EXPECT_TRUE(testsupport::ReadFile(packed) == image);
    lzh::TDecoder decoder;
    decoder.DecodeFile(packed, raw + ".again");
    EXPECT_TRUE(testsupport::ReadFile(raw + ".again") == ProseRaw());
    EXPECT_EQ(ErrorOf([&] { encoder.EncodeFile(dir / "missing", packed); }).first, LZH_ERROR_IO);
    EXPECT_TRUE(testsupport::ReadFile(packed) == image) << "a failure keeps the earlier file";
}

}  // namespace
