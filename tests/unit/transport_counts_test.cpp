// The block layer against procedures that report impossible counts: a read of
// more bytes than it was asked for, or a count below -1, and a write that
// reports more than it was given. Each is an error naming both counts; none is
// trusted (a read reported too long would otherwise make the decoder read past
// its block, which the sanitizer builds would catch).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "lzh/common/errors.h"
#include "lzh/compress/encoder.h"
#include "lzh/decompress/decompressor.h"
#include "support/files.h"

namespace {

using testsupport::TBytes;

struct THostile {
    TBytes In;
    std::size_t Pos = 0;
    int BadCall = 0;  // the read (or, with BadWrite, the write) that lies; 1-based
    bool BadWrite = false;
    std::int32_t (*Report)(std::int32_t count) = nullptr;  // what the lying call reports for count
    int Calls = 0;
    TBytes Out;

    static std::int32_t Read(void* user, std::uint8_t* buffer, std::int32_t count) {
        auto& self = *static_cast<THostile*>(user);
        const auto n = static_cast<std::int32_t>(std::min(static_cast<std::size_t>(count), self.In.size() - self.Pos));
        std::memcpy(buffer, self.In.data() + self.Pos, static_cast<std::size_t>(n));
        self.Pos += static_cast<std::size_t>(n);
        return !self.BadWrite && ++self.Calls == self.BadCall ? self.Report(count) : n;
    }
    static std::int32_t Write(void* user, const std::uint8_t* buffer, std::int32_t count) {
        auto& self = *static_cast<THostile*>(user);
        self.Out.insert(self.Out.end(), buffer, buffer + count);
        return self.BadWrite && ++self.Calls == self.BadCall ? self.Report(count) : count;
    }
};

std::string FailureOf(THostile& hostile) {
    const lzh::TBlockTransport transport{&hostile, THostile::Read, THostile::Write};
    try {
        lzh::TDecompressor().DecompressStream(transport, "in", "out");
    } catch (const lzh::ELzrw1Exception& e) {
        return e.what();
    }
    return "no error";
}

TEST(TransportCountsTest, ImpossibleCountsAreErrors) {
    TBytes plain(100000);
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>(i * i >> 7);
    const TBytes image = lzh::EncodeLzh(plain.data(), plain.size());
    using TReport = std::int32_t (*)(std::int32_t);
    struct TCase {
        const char* what;
        int badCall;
        bool badWrite;
        TReport report;
        std::string failure;
    };
    const TCase cases[] = {
        {"signature read one too many", 1, false, [](std::int32_t n) { return n + 1; },
         "Lzrw1/LZH : READ ERROR ON in : 5 bytes read of 4 asked !"},
        {"size read of -2", 2, false, [](std::int32_t) { return -2; },
         "Lzrw1/LZH : READ ERROR ON in : -2 bytes read of 4 asked !"},
        {"block read one too many", 3, false, [](std::int32_t n) { return n + 1; },
         "Lzrw1/LZH : READ ERROR ON in : 32769 bytes read of 32768 asked !"},
        {"block read far too many", 3, false, [](std::int32_t n) { return n + (1 << 20); },
         "Lzrw1/LZH : READ ERROR ON in : 1081344 bytes read of 32768 asked !"},
        {"block write one too many", 1, true, [](std::int32_t n) { return n + 1; },
         "Lzrw1 : ERROR WRITING TO out : 32769 bytes written of 32768 !"},
        {"block write of -5", 1, true, [](std::int32_t) { return -5; },
         "Lzrw1 : ERROR WRITING TO out : -5 bytes written of 32768 !"},
    };
    for (const TCase& c : cases) {
        THostile hostile{image, 0, c.badCall, c.badWrite, c.report, 0, {}};
        EXPECT_EQ(FailureOf(hostile), c.failure) << c.what;
    }
    THostile honest{image, 0, 0, false, nullptr, 0, {}};
    EXPECT_EQ(FailureOf(honest), "no error");
    EXPECT_TRUE(honest.Out == plain);
}

}  // namespace
