// The adaptive model: its start codes, the update and rebuild rules with their
// tie-breaks, and the invariants over long runs.
#include "lzh/common/model.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lzh/common/format.h"

namespace {

using namespace lzh;

class ModelTest : public ::testing::Test {
   protected:
    void SetUp() override { InitModel(Model); }

    // The code of a symbol as the decoder reads it: bits from the root down.
    std::string Code(int symbol) const {
        std::string bits;
        for (int p = Parent[symbol + NodeCount]; p != RootPos; p = Parent[p])
            bits.insert(bits.begin(), char('0' + (p & 1)));
        return bits;
    }

    void ExpectInvariants() const {
        for (int p = 0; p < NodeCount; ++p) ASSERT_LE(Freq[p], Freq[p + 1]) << "count order at " << p;
        ASSERT_EQ(Freq[NodeCount], 0xFFFF);
        ASSERT_LE(Freq[RootPos], 0x8000);
        int leaves = 0;
        for (int p = 0; p < NodeCount; ++p) {
            const int c = Child[p];
            if (c >= NodeCount) {
                ++leaves;
                ASSERT_GE(Freq[p], 1);
                ASSERT_EQ(Parent[c], p) << "leaf link at " << p;
            } else {
                ASSERT_EQ(c % 2, 0);
                ASSERT_LT(c + 1, p) << "children stand below their parent";
                ASSERT_EQ(Freq[p], Freq[c] + Freq[c + 1]) << "sum at " << p;
                ASSERT_EQ(Parent[c], p);
                ASSERT_EQ(Parent[c + 1], p);
            }
            if (p != RootPos) {
                ASSERT_LE(Freq[p], 0x7FFF);
            }
        }
        ASSERT_EQ(leaves, SymbolCount);
    }

    std::vector<std::uint16_t> Freq = std::vector<std::uint16_t>(FreqEntries);
    std::vector<std::int16_t> Child = std::vector<std::int16_t>(ChildEntries);
    std::vector<std::int16_t> Parent = std::vector<std::int16_t>(ParentEntries);
    TModelTables Model{Freq.data(), Child.data(), Parent.data()};
};

TEST_F(ModelTest, StartCodes) {
    EXPECT_EQ(Freq[RootPos], 314);
    EXPECT_EQ(Code(116), "00000000");
    EXPECT_EQ(Code(115), "111111111");
    EXPECT_EQ(Code(0), "110001100");
    EXPECT_EQ(Code(255), "10001011");
    EXPECT_EQ(Code(256), "10001100");
    EXPECT_EQ(Code(313), "11000101");
    for (int s = 0; s < SymbolCount; ++s) EXPECT_EQ(Code(s).size(), s < 116 ? 9u : 8u) << s;
    ExpectInvariants();
}

TEST_F(ModelTest, FirstUpdateMovesTheLeafToTheFarEndOfItsRun) {
    UpdateModel(Model, 116);
    EXPECT_EQ(Freq[RootPos], 315);
    EXPECT_EQ(Parent[116 + NodeCount], 313);
    EXPECT_EQ(Parent[313 + NodeCount], 116);
    ExpectInvariants();
}

TEST_F(ModelTest, RebuildComesWithTheUpdateAfterTheRootReachesTheLimit) {
    for (int i = 0; i < 32454; ++i) UpdateModel(Model, static_cast<std::int16_t>(i % 7));
    EXPECT_EQ(Freq[RootPos], 0x8000);
    UpdateModel(Model, 300);
    // After the rebuild the leaf counts sum to about half, plus the new symbol.
    EXPECT_LT(Freq[RootPos], 16541 + 2);
    EXPECT_GE(Freq[RootPos], 16384 + 1);
    ExpectInvariants();
}

TEST_F(ModelTest, RebuildHalvesRoundingUpAndPlacesEqualCountsAbove) {
    // Leaves with counts 1, 2, 3 and 0x7FFF (the rest stay at 1), sorted, then rebuilt.
    std::vector<std::uint16_t> counts(SymbolCount, 1);
    counts[SymbolCount - 3] = 2;
    counts[SymbolCount - 2] = 3;
    counts[SymbolCount - 1] = 0x7FFF;
    for (int s = 0; s < SymbolCount; ++s) {
        Freq[s] = counts[static_cast<std::size_t>(s)];
        Child[s] = static_cast<std::int16_t>(s + NodeCount);
    }
    for (int p = SymbolCount; p < NodeCount; ++p) Child[p] = 0;  // inner nodes are skipped by the gather pass
    RebuildModel(Model);
    std::vector<int> leafCount(SymbolCount);
    for (int p = 0; p < NodeCount; ++p)
        if (Child[p] >= NodeCount) leafCount[static_cast<std::size_t>(Child[p] - NodeCount)] = Freq[p];
    EXPECT_EQ(leafCount[0], 1);
    EXPECT_EQ(leafCount[SymbolCount - 3], 1);
    EXPECT_EQ(leafCount[SymbolCount - 2], 2);
    EXPECT_EQ(leafCount[SymbolCount - 1], 0x4000);
    // The first inner node (count 2, from leaves 0 and 1) goes above every leaf of count 2.
    int firstInner = -1;
    for (int p = 0; p < NodeCount && firstInner < 0; ++p)
        if (Child[p] == 0) firstInner = p;
    EXPECT_EQ(Freq[firstInner], 2);
    for (int p = firstInner + 1; p < NodeCount; ++p) EXPECT_GE(Freq[p], 2);
    EXPECT_EQ(Freq[firstInner - 1], 2) << "the leaf of count 2 stands just below the new node";
    Freq[NodeCount] = 0xFFFF;
    ExpectInvariants();
}

TEST_F(ModelTest, UpdateExchangesWithTheHighestNodeOfTheRun) {
    // In the start tree positions 0..313 all hold count 1: symbol 0 at position 0
    // must go to position 313, the farthest node of the run, not to position 1.
    UpdateModel(Model, 0);
    EXPECT_EQ(Parent[0 + NodeCount], 313);
    EXPECT_EQ(Child[0], 313 + NodeCount);
    ExpectInvariants();
}

TEST_F(ModelTest, InvariantsHoldOverLongRandomRunsWithRebuilds) {
    std::mt19937 rng(12345);
    // Skewed and uniform phases, long enough for several rebuilds.
    for (int phase = 0; phase < 4; ++phase) {
        std::discrete_distribution<int> skewed({50, 20, 10, 5, 1});
        std::uniform_int_distribution<int> uniform(0, SymbolCount - 1);
        for (int i = 0; i < 40000; ++i) {
            const int s = phase % 2 ? uniform(rng) : skewed(rng) * 61 % SymbolCount;
            UpdateModel(Model, static_cast<std::int16_t>(s));
        }
        ExpectInvariants();
    }
}

}  // namespace
