// The encoder's worst-case bound against inputs built to reach it: with no
// three-byte repeat within a copy's reach both parses can only write literals,
// and each byte is the literal whose code is longest at that moment (or, in
// phases, the longest among a part of the bytes, which leaves the others rare).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "lzh.h"
#include "lzh/common/format.h"
#include "lzh/common/model.h"
#include "lzh/compress/encoder.h"
#include "support/files.h"

namespace {

using testsupport::TBytes;

// Which bytes an adversarial input may use: all of them, or in turns the lower
// and the upper `part` byte values, switching every `phase` bytes.
struct TAdversary {
    const char* Name;
    int Part;
    std::size_t Phase;
};

// The three-byte strings of the last RingSize + MaxCopyLength positions, one bit each.
class TRecentTriples {
   public:
    TRecentTriples() : Bits(std::size_t{1} << 24) {}
    bool Holds(std::uint32_t triple) const { return Bits[triple]; }
    void Enter(const TBytes& text, std::size_t end) {
        if (end >= 3) Bits[Triple(text, end - 3)] = true;
        if (end >= 3 + Reach) Bits[Triple(text, end - 3 - Reach)] = false;
    }
    static std::uint32_t Triple(const TBytes& text, std::size_t at) {
        return std::uint32_t{text[at]} << 16 | std::uint32_t{text[at + 1]} << 8 | text[at + 2];
    }

   private:
    static constexpr std::size_t Reach = lzh::RingSize + lzh::MaxCopyLength;
    std::vector<bool> Bits;
};

// Runs the model in step with the literals chosen, as the encoder will.
TBytes AdversarialInput(std::size_t size, const TAdversary& adversary) {
    std::vector<std::uint16_t> freq(lzh::FreqEntries);
    std::vector<std::int16_t> child(lzh::ChildEntries);
    std::vector<std::int16_t> parent(lzh::ParentEntries);
    const lzh::TModelTables model{freq.data(), child.data(), parent.data()};
    lzh::InitModel(model);
    std::vector<int> depth(lzh::NodeCount);
    TRecentTriples recent;
    TBytes text;
    // The last two bytes; before the input they are spaces of the window's start content.
    std::uint32_t context = 0x2020;
    while (text.size() < size) {
        depth[lzh::RootPos] = 0;
        for (std::size_t p = lzh::RootPos; p-- > 0;) depth[p] = depth[static_cast<std::size_t>(parent[p])] + 1;
        const bool upper = adversary.Part < 256 && text.size() / adversary.Phase % 2 == 1;
        const int first = upper ? 256 - adversary.Part : 0;
        int chosen = -1;
        int deepest = -1;
        for (int b = first; b < first + adversary.Part; ++b) {
            const int d = depth[static_cast<std::size_t>(parent[static_cast<std::size_t>(lzh::NodeCount + b)])];
            if (d > deepest && !recent.Holds((context & 0xFFFF) << 8 | static_cast<std::uint32_t>(b))) {
                chosen = b;
                deepest = d;
            }
        }
        if (chosen < 0) ADD_FAILURE() << "no byte is left that repeats nothing";
        text.push_back(static_cast<std::uint8_t>(chosen));
        context = context << 8 | static_cast<std::uint32_t>(chosen);
        lzh::UpdateModel(model, static_cast<std::int16_t>(chosen));
        recent.Enter(text, text.size());
    }
    return text;
}

TEST(EncodeBoundTest, TheBoundHoldsForInputsBuiltToReachIt) {
    const TAdversary adversaries[] = {
        {"longest code", 256, 1},
        {"longest code among 128, switching every 16,000", 128, 16000},
        {"longest code among 64, switching every 5,000", 64, 5000},
    };
    double worst = 0;
    for (const TAdversary& adversary : adversaries) {
        for (const std::size_t size : {std::size_t{1000}, std::size_t{30000}, std::size_t{150000}}) {
            const TBytes data = AdversarialInput(size, adversary);
            for (const lzh::TParseMode mode : {lzh::TParseMode::CostBased, lzh::TParseMode::Greedy}) {
                const std::size_t packed = lzh::EncodeLzh(data.data(), data.size(), mode).size();
                EXPECT_LE(packed, lzh_encode_bound(size)) << adversary.Name << ", " << size << " bytes";
                const double ratio = static_cast<double>(packed) / static_cast<double>(size);
                worst = std::max(worst, ratio);
                std::printf("%-48s %7zu bytes, %s: %.4f n\n", adversary.Name, size,
                            mode == lzh::TParseMode::Greedy ? "greedy    " : "cost-based", ratio);
            }
        }
    }
    // The longest code costs 9 bits a byte: the inputs are as hard as intended.
    EXPECT_GT(worst, 1.12);
}

TEST(EncodeBoundTest, TheBoundsValues) {
    const struct {
        std::size_t In;
        std::size_t Bound;
    } cases[] = {{0, 8},          {1, 11},          {8, 29},          {1000, 2633},     {2027, 5329},
                 {2028, 5331},    {10000, 20777},   {1000000, 1938902}, {0x7FFFFFFF, 4160750968u}};
    for (const auto& c : cases) {
        EXPECT_EQ(lzh_encode_bound(c.In), c.Bound) << c.In;
        EXPECT_EQ(LZH_ENCODE_BOUND(c.In), c.Bound) << c.In;
    }
    EXPECT_EQ(lzh_encode_bound(static_cast<std::size_t>(0x7FFFFFFF) + 1), 0u);
}

// The computed part of the second bound's proof (docs/format.md): g(c), the most
// levels a leaf of count c can lie below a root of at most 0x8000, and G(P), the
// most bits P symbols coded between two rebuilds can take.
TEST(EncodeBoundTest, TheSecondBoundsConstantsHold) {
    std::vector<long long> fibonacci{0, 1};
    while (fibonacci.size() < 40) fibonacci.push_back(fibonacci[fibonacci.size() - 1] + fibonacci[fibonacci.size() - 2]);
    const auto deepest = [&](long long count) {
        std::size_t d = 0;
        while (fibonacci[d + 2] * count + fibonacci[d + 1] <= 0x8000) ++d;
        return static_cast<long long>(d);
    };
    EXPECT_EQ(deepest(1), 21);
    EXPECT_EQ(deepest(595), 9);
    // G(P) for P up to the first period's 32,455 symbols: the j-th coding of a
    // symbol in a period costs at most deepest(j), and 314 symbols share them.
    std::vector<long long> most(32456, 0);
    for (std::size_t p = 1; p < most.size(); ++p)
        most[p] = most[p - 1] + deepest(static_cast<long long>((p - 1) / lzh::SymbolCount + 1));
    for (std::size_t p = 16227; p <= 16384; ++p) EXPECT_LE(100 * most[p], 1549 * static_cast<long long>(p)) << p;
    EXPECT_LE(100 * most[32455], 1409 * 32455);
    long long excess = 0;
    for (std::size_t p = 1; p < most.size(); ++p) excess = std::max(excess, 2 * most[p] - 31 * static_cast<long long>(p));
    EXPECT_EQ(excess, 2 * 11147) << "the incomplete period's excess over 15.5 bits a symbol, doubled";
}

}  // namespace
