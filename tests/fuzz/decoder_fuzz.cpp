// The token decoder against the literal reference decoder on arbitrary
// bitstreams and target sizes, through BlockIoProc procedures that may also
// report missing bytes in the middle of the input and refuse a write. Both
// decoders must write the same bytes, make the same read calls and end with
// the same error.
//
// Input layout (missing bytes count as zero):
//   0..3  t, little-endian: targetSize is t itself when t is negative or at
//         least 0x40000000, else its low 12 bits (up to 4,095 bytes), or its
//         low 16 bits (up to 65,535) for one input in LongShare
//
// A long run costs as much as a few dozen short ones: one byte per call, most
// of it the zero-filled tail after the bitstream. libFuzzer's mutations change
// an input's hash, so the hash keeps long runs to a small share of the
// campaign while every one of them stays reproducible from its input, and
// they still reach the model's rebuild (after 32,454 updates).
//   4     reader gaps: low 6 bits g; when g > 0 every g-th read call delivers no
//         byte, with Actual 0, or with Actual 2 when bit 6 is set
//   5     what window positions 4036..4095 hold before they are written
//   6..7  w, little-endian: when w > 0 the w-th write call raises a write error
//   8..   the bitstream
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/call_sizes.h"
#include "fuzz/fuzz_check.h"
#include "lzh/bootstrap/driver.h"
#include "lzh/decompress/decoder.h"
#include "lzh/decompress/decoder_test_access.h"
#include "lzh/common/errors.h"
#include "reference/literal_decoder.h"

namespace {

constexpr std::size_t SettingsSize = 8;

// One in LongShare of the inputs may ask for a target of up to 65,535 bytes.
constexpr std::uint32_t LongShare = 32;

struct TSettings {
    std::int32_t TargetSize = 0;
    std::uint32_t GapPeriod = 0;
    std::uint16_t GapActual = 0;
    std::uint8_t UnsetFill = 0;
    std::uint32_t FailingWrite = 0;
};

TSettings SettingsFrom(const std::uint8_t* data, std::size_t size) {
    std::uint8_t s[SettingsSize] = {};
    for (std::size_t i = 0; i < SettingsSize && i < size; ++i) s[i] = data[i];
    TSettings settings;
    const auto t = static_cast<std::int32_t>(std::uint32_t{s[0]} | std::uint32_t{s[1]} << 8 |
                                             std::uint32_t{s[2]} << 16 | std::uint32_t{s[3]} << 24);
    const bool longRun = fuzzsupport::HashOf(data, size) % LongShare == 0;
    settings.TargetSize = t < 0 || t >= 0x40000000 ? t : (t & (longRun ? 0xFFFF : 0x0FFF));
    settings.GapPeriod = s[4] & 0x3Fu;
    settings.GapActual = (s[4] & 0x40u) != 0 ? 2 : 0;
    settings.UnsetFill = s[5];
    settings.FailingWrite = std::uint32_t{s[6]} | std::uint32_t{s[7]} << 8;
    return settings;
}

// What one decoder did with the input.
struct TOutcome {
    std::vector<std::uint8_t> Output;
    std::uint32_t ReadCalls = 0;
    std::string Error;  // class and message, empty when the decoder returned
};

// The procedures of one run; the decoder is not re-entrant, so one run at a time.
struct TRun {
    static inline TSettings Settings;
    static inline const std::uint8_t* In = nullptr;
    static inline std::size_t InSize = 0;
    static inline std::size_t InPos = 0;
    static inline TOutcome* Outcome = nullptr;

    static void Read(std::uint8_t* buffer, std::uint16_t count, std::uint16_t& actual) {
        fuzzsupport::Require(count == 1, "the decoder asks for one byte at a time");
        const std::uint32_t call = ++Outcome->ReadCalls;
        if (Settings.GapPeriod != 0 && call % Settings.GapPeriod == 0) {
            actual = Settings.GapActual;
            return;
        }
        actual = 0;
        if (InPos < InSize) {
            *buffer = In[InPos++];
            actual = 1;
        }
    }
    static void Write(std::uint8_t* buffer, std::uint16_t count, std::uint16_t& actual) {
        fuzzsupport::Require(count == 1, "the decoder writes one byte at a time");
        if (Outcome->Output.size() + 1 == Settings.FailingWrite) throw lzh::ELzrw1Exception(lzh::TErrorKind::Io, "write refused");
        Outcome->Output.push_back(*buffer);
        actual = count;
    }
};

// Fills `outcome`, whose buffer is kept from run to run so that a long output
// is not grown anew each time.
template <typename Decode>
void Run(const TSettings& settings, const std::uint8_t* in, std::size_t inSize, TOutcome& outcome, Decode decode) {
    outcome.Output.clear();
    outcome.ReadCalls = 0;
    outcome.Error.clear();
    TRun::Settings = settings;
    TRun::In = in;
    TRun::InSize = inSize;
    TRun::InPos = 0;
    TRun::Outcome = &outcome;
    try {
        decode(settings);
    } catch (const lzh::ELibraryError& e) {
        outcome.Error = std::string(e.ClassName()) + ": " + e.what();
    }
    TRun::Outcome = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TSettings settings = SettingsFrom(data, size);
    const std::uint8_t* stream = size > SettingsSize ? data + SettingsSize : data;
    const std::size_t streamSize = size > SettingsSize ? size - SettingsSize : 0;

    static TOutcome decoded;
    static TOutcome expected;
    Run(settings, stream, streamSize, decoded, [](const TSettings& s) {
        lzh::testaccess::SetUnsetWindowFill(s.UnsetFill);
        lzh::DecodeLzhStream(s.TargetSize, TRun::Read, TRun::Write);
    });
    Run(settings, stream, streamSize, expected, [](const TSettings& s) {
        reference::LiteralDecodeLzhStream(s.TargetSize, TRun::Read, TRun::Write, s.UnsetFill);
    });

    fuzzsupport::Require(decoded.Error == expected.Error, [&] {
        return "error \"" + decoded.Error + "\", the reference's \"" + expected.Error + "\"";
    });
    fuzzsupport::Require(decoded.Output == expected.Output, "the output differs from the reference's");
    fuzzsupport::Require(decoded.ReadCalls == expected.ReadCalls, "the read calls differ from the reference's");
    if (decoded.Error.empty())
        fuzzsupport::Require(decoded.Output.size() == static_cast<std::size_t>(std::max(settings.TargetSize, 0)),
                             "a decoding that succeeds writes exactly targetSize bytes");
    return 0;
}
