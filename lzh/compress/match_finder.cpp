#include "lzh/compress/match_finder.h"

#include <algorithm>
#include <cstring>

namespace lzh {

namespace {

// The number of equal bytes at a and b, at most limit; eight at a time while they agree.
int CommonLength(const std::uint8_t* a, const std::uint8_t* b, int limit) {
    int n = 0;
    for (std::uint64_t x, y; n + 8 <= limit; n += 8) {
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) break;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

}  // namespace

TMatchFinder::TMatchFinder() : Head(std::size_t{1} << HashBits, NoPosition) { Prev.fill(NoPosition); }

void TMatchFinder::Reset(std::uint32_t textEnd) {
    TextEnd = textEnd;
    std::fill(Head.begin(), Head.end(), NoPosition);
    Prev.fill(NoPosition);
}

std::uint32_t TMatchFinder::Hash(const std::uint8_t* p) {
    const std::uint32_t v = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    return (v * 2654435761u) >> (32 - HashBits);
}

void TMatchFinder::Insert(std::uint32_t pos, std::uint32_t hash) {
    Prev[pos & RingMask] = Head[hash];
    Head[hash] = pos;
}

void TMatchFinder::Skip(const TTextView& text, std::uint32_t pos) {
    if (TextEnd - pos >= MinCopyLength) Insert(pos, Hash(text.At(pos)));
}

int TMatchFinder::FindMatches(const TTextView& text, std::uint32_t pos, int maxLength, TMatch* matches) {
    if (TextEnd - pos < MinCopyLength) return 0;
    const std::uint8_t* here = text.At(pos);
    const std::uint32_t hash = Hash(here);
    int count = 0;
    if (maxLength >= MinCopyLength) {
        int best = MinCopyLength - 1;
        int steps = MaxChainSteps;
        // Prev of a candidate within reach is still its own: its slot is reused only
        // by the position RingSize later, which is pos or beyond and not yet entered.
        for (std::uint32_t cand = Head[hash]; cand != NoPosition && pos - cand <= RingSize && steps-- > 0;
             cand = Prev[cand & RingMask]) {
            const std::uint8_t* source = here - (pos - cand);
            if (source[best] != here[best]) continue;
            const int length = CommonLength(source, here, maxLength);
            if (length > best) {
                best = length;
                matches[count++] = TMatch{length, static_cast<int>(pos - cand)};
                if (best == maxLength) break;
            }
        }
    }
    Insert(pos, hash);
    return count;
}

}  // namespace lzh
