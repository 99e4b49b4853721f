#include "lzh/encoder.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "lzh/errors.h"
#include "lzh/format.h"
#include "lzh/header.h"
#include "lzh/token_writer.h"

namespace lzh {

namespace {

// Longest-match search with hash chains over the history as the decoder sees it:
// RingStart spaces, then the input. Positions below are indices into that text.
class TMatchFinder {
   public:
    static constexpr int HashBits = 15;
    static constexpr int MaxChainSteps = 256;

    explicit TMatchFinder(const std::vector<std::uint8_t>& text)
        : Text(text), Head(std::size_t{1} << HashBits, -1), Prev(text.size(), -1) {}

    // Enters position pos (its three bytes must exist) into the chains.
    void Insert(std::size_t pos) {
        const std::size_t h = Hash(pos);
        Prev[pos] = Head[h];
        Head[h] = static_cast<std::int64_t>(pos);
    }

    // The longest match for pos of at most maxLength bytes; its distance back in distance.
    int Longest(std::size_t pos, int maxLength, int& distance) const {
        int best = 0;
        int steps = MaxChainSteps;
        for (std::int64_t cand = Head[Hash(pos)]; cand >= 0 && steps-- > 0;
             cand = Prev[static_cast<std::size_t>(cand)]) {
            const std::size_t back = pos - static_cast<std::size_t>(cand);
            if (back > static_cast<std::size_t>(RingSize)) break;
            const auto c = static_cast<std::size_t>(cand);
            if (Text[c + static_cast<std::size_t>(best)] != Text[pos + static_cast<std::size_t>(best)]) continue;
            int n = 0;
            while (n < maxLength && Text[c + static_cast<std::size_t>(n)] == Text[pos + static_cast<std::size_t>(n)])
                ++n;
            if (n > best) {
                best = n;
                distance = static_cast<int>(back);
                if (best == maxLength) break;
            }
        }
        return best;
    }

   private:
    std::size_t Hash(std::size_t pos) const {
        const std::uint32_t v = (std::uint32_t{Text[pos]} << 16) | (std::uint32_t{Text[pos + 1]} << 8) | Text[pos + 2];
        return (v * 2654435761u) >> (32 - HashBits);
    }

    const std::vector<std::uint8_t>& Text;
    std::vector<std::int64_t> Head;
    std::vector<std::int64_t> Prev;
};

}  // namespace

std::vector<std::uint8_t> EncodeLzh(const std::uint8_t* data, std::size_t size) {
    if (size > static_cast<std::size_t>(MaxOriginalSize))
        throw ElzhException("LZH : input of " + std::to_string(size) + " bytes is larger than 2147483647 bytes");

    std::vector<std::uint8_t> out(HeaderSize);
    WriteLittleEndian32(out.data(), LzhSignature);
    WriteLittleEndian32(out.data() + SignatureSize, static_cast<std::uint32_t>(size));

    // The decoder's initial window content comes first, so copies may reach into it.
    std::vector<std::uint8_t> text(RingStart + size, RingFill);
    if (size > 0) std::memcpy(text.data() + RingStart, data, size);
    const std::size_t end = text.size();

    TMatchFinder finder(text);
    for (std::size_t pos = 0; pos < RingStart && pos + 2 < end; ++pos) finder.Insert(pos);

    TTokenWriter tokens(out);
    std::size_t pos = RingStart;
    while (pos < end) {
        const int maxLength = static_cast<int>(std::min<std::size_t>(MaxCopyLength, end - pos));
        int distance = 0;
        const int length = maxLength >= MinCopyLength ? finder.Longest(pos, maxLength, distance) : 0;
        if (length >= MinCopyLength) {
            tokens.Copy(length, distance - 1);
        } else {
            tokens.Literal(text[pos]);
        }
        const std::size_t next = pos + static_cast<std::size_t>(std::max(length, 1));
        for (; pos < next; ++pos)
            if (pos + 2 < end) finder.Insert(pos);
    }
    tokens.Finish();
    return out;
}

}  // namespace lzh
