/*
 * Decodes a bitstream of literals and copies coded with an adaptive Huffman tree.
 * LiteralDecodeLzhStream prepares one TLiteralDecoder and loops until targetSize bytes are out:
 * DecodeSymbol walks the tree bit by bit and then updates it, and a symbol of 256 or more is
 * followed by an offset from DecodeOffset. Bits come in through Refill; bytes leave through Emit,
 * which also fills the ring that later copies read. The offset tables, the tree and the ring must
 * be set up before the first symbol.
 */
#include "reference/literal_decoder.h"

#include <vector>

#include "lzh/decompress/decoder_messages.h"
#include "lzh/common/errors.h"

namespace reference {

namespace {

// Nodes sit at positions 0..626 in order of never falling frequency, with the root at 626. A
// NodeChild value below 627 is the first of two neighbouring children; from 627 up it is the leaf
// of symbol value - 627. NodeParent is indexed by the same values, hence 627 + 314 = 941 entries.
struct TLiteralDecoder {
    lzh::BlockIoProc ReadProc;
    lzh::BlockIoProc WriteProc;

    std::vector<std::uint16_t> NodeFreq = std::vector<std::uint16_t>(628);
    std::vector<std::int16_t> NodeParent = std::vector<std::int16_t>(941);
    std::vector<std::int16_t> NodeChild = std::vector<std::int16_t>(627);
    std::vector<std::uint8_t> RingBuffer = std::vector<std::uint8_t>(4096);
    std::uint16_t BitBuffer = 0;
    int BitCount = 0;
    int RealBits = 0;  // leading bits of BitBuffer that came from delivered bytes
    int RingPos = 0;
    std::int32_t DecodedCount = 0;

    std::uint8_t OffsetUpperBits[256] = {};
    std::uint8_t OffsetCodeLen[256] = {};

    // Each u takes every byte value that starts with its code, 2^(8 - len) entries in a row: 32 +
    // 3*16 + 8*8 + 12*4 + 24*2 + 16 = 256, so the table is filled exactly.
    void BuildOffsetTables() {
        int entry = 0;
        for (int u = 0; u < 64; ++u) {
            int len;
            if (u == 0)
                len = 3;
            else if (u <= 3)
                len = 4;
            else if (u <= 11)
                len = 5;
            else if (u <= 23)
                len = 6;
            else if (u <= 47)
                len = 7;
            else
                len = 8;
            for (int n = 0; n < (1 << (8 - len)); ++n) {
                OffsetUpperBits[entry] = static_cast<std::uint8_t>(u);
                OffsetCodeLen[entry] = static_cast<std::uint8_t>(len);
                ++entry;
            }
        }
    }

    void InitModel() {
        for (int s = 0; s <= 313; ++s) {
            NodeFreq[s] = 1;
            NodeChild[s] = static_cast<std::int16_t>(s + 627);
            NodeParent[s + 627] = static_cast<std::int16_t>(s);
        }
        for (int p = 314; p <= 626; ++p) {
            const int q = 2 * (p - 314);
            NodeFreq[p] = static_cast<std::uint16_t>(NodeFreq[q] + NodeFreq[q + 1]);
            NodeChild[p] = static_cast<std::int16_t>(q);
            NodeParent[q] = static_cast<std::int16_t>(p);
            NodeParent[q + 1] = static_cast<std::int16_t>(p);
        }
        // A sentinel above the root: the scan in UpdateModel stops here at the latest, since no
        // frequency passes 0x8000.
        NodeFreq[627] = 0xFFFF;
        // Parent 0 marks the root and ends the climb in UpdateModel.
        NodeParent[626] = 0;
    }

    // Halves the leaf frequencies, packs the leaves into 0..313 in their old order, then inserts
    // the 313 inner nodes again by frequency.
    void RebuildModel() {
        int j = 0;
        for (int p = 0; p <= 626; ++p) {
            if (NodeChild[p] >= 627) {
                // Rounding up keeps a frequency of 1 at 1, so none drops to zero.
                NodeFreq[j] = static_cast<std::uint16_t>((NodeFreq[p] + 1) / 2);
                NodeChild[j] = NodeChild[p];
                j = j + 1;
            }
        }
        for (int p = 314; p <= 626; ++p) {
            const int q = 2 * (p - 314);
            const std::uint16_t f = static_cast<std::uint16_t>(NodeFreq[q] + NodeFreq[q + 1]);
            // The search cannot run off the start: f is at least the frequency of q + 1, which
            // lies below p. A node equal to others goes after them.
            int i = p - 1;
            while (f < NodeFreq[i]) i = i - 1;
            i = i + 1;
            for (int k = p; k > i; --k) {
                NodeFreq[k] = NodeFreq[k - 1];
                NodeChild[k] = NodeChild[k - 1];
            }
            NodeFreq[i] = f;
            NodeChild[i] = static_cast<std::int16_t>(q);
        }
        for (int p = 0; p <= 626; ++p) {
            const int c = NodeChild[p];
            NodeParent[c] = static_cast<std::int16_t>(p);
            if (c < 627) NodeParent[c + 1] = static_cast<std::int16_t>(p);
        }
    }

    void UpdateModel(int s) {
        // The check comes before the increment, so the root never exceeds 0x8000.
        if (NodeFreq[626] == 0x8000) RebuildModel();
        int p = NodeParent[627 + s];
        // The body runs before the test because a leaf may itself sit at position 0, as symbol 0
        // does at the start.
        do {
            NodeFreq[p] = static_cast<std::uint16_t>(NodeFreq[p] + 1);
            const std::uint16_t k = NodeFreq[p];
            // Restores the order by swapping with the last node of smaller frequency. For symbol 0
            // first, position 0 rises to 2, positions 1..313 hold 1, so it trades places with 313
            // and the climb goes on from there.
            if (NodeFreq[p + 1] < k) {
                int l = p + 1;
                while (NodeFreq[l] < k) l = l + 1;
                l = l - 1;
                NodeFreq[p] = NodeFreq[l];
                NodeFreq[l] = k;
                const int a = NodeChild[p];
                NodeParent[a] = static_cast<std::int16_t>(l);
                if (a < 627) NodeParent[a + 1] = static_cast<std::int16_t>(l);
                const int b = NodeChild[l];
                NodeChild[l] = static_cast<std::int16_t>(a);
                NodeParent[b] = static_cast<std::int16_t>(p);
                if (b < 627) NodeParent[b + 1] = static_cast<std::int16_t>(p);
                NodeChild[p] = static_cast<std::int16_t>(b);
                p = l;
            }
            p = NodeParent[p];
        } while (p != 0);
    }

    void Refill() {
        while (BitCount <= 8) {
            std::uint8_t byte = 0;
            std::uint16_t actual = 0;
            ReadProc(&byte, 1, actual);
            // Past the end zeros are filled in, and RealBits then stays below BitCount for good.
            // Reading ahead is thus no error; only using a missing bit is.
            if (actual != 1)
                byte = 0;
            else if (RealBits == BitCount)
                RealBits = RealBits + 8;
            BitBuffer = static_cast<std::uint16_t>(BitBuffer | (byte << (8 - BitCount)));
            BitCount = BitCount + 8;
        }
    }

    int ReadBit() {
        Refill();
        if (RealBits < 1) throw lzh::ElzhException(lzh::TErrorKind::Format, lzh::TruncatedMessage);
        RealBits = RealBits - 1;
        const int bit = (BitBuffer >> 15) & 1;
        BitBuffer = static_cast<std::uint16_t>(BitBuffer << 1);
        BitCount = BitCount - 1;
        return bit;
    }

    int ReadEightBits() {
        Refill();
        if (RealBits < 8) throw lzh::ElzhException(lzh::TErrorKind::Format, lzh::TruncatedMessage);
        RealBits = RealBits - 8;
        const int bits = BitBuffer >> 8;
        BitBuffer = static_cast<std::uint16_t>(BitBuffer << 8);
        BitCount = BitCount - 8;
        return bits;
    }

    int DecodeSymbol() {
        int c = NodeChild[626];
        while (c < 627) c = NodeChild[c + ReadBit()];
        const int symbol = c - 627;
        UpdateModel(symbol);
        return symbol;
    }

    // The byte holds the code of u and the first 8 - len low bits, so len - 2 more complete the
    // six. Byte 37 gives u = 1, len = 4; with further bits 1 and 0, i becomes 150 and the offset
    // 64 + 22 = 86.
    int DecodeOffset() {
        int i = ReadEightBits();
        const int u = OffsetUpperBits[i];
        const int n = OffsetCodeLen[i] - 2;
        for (int k = 0; k < n; ++k) i = 2 * i + ReadBit();
        return u * 64 + (i & 63);
    }

    void Emit(std::uint8_t b) {
        std::uint16_t actual = 0;
        WriteProc(&b, 1, actual);
        RingBuffer[static_cast<std::size_t>(RingPos)] = b;
        RingPos = (RingPos + 1) & 0xFFF;
        DecodedCount = DecodedCount + 1;
    }
};

}  // namespace

void LiteralDecodeLzhStream(std::int32_t targetSize, lzh::BlockIoProc readProc, lzh::BlockIoProc writeProc,
                            std::uint8_t unsetFill) {
    TLiteralDecoder d{readProc, writeProc};
    d.BuildOffsetTables();
    d.InitModel();
    for (int i = 0; i < 4096; ++i) d.RingBuffer[static_cast<std::size_t>(i)] = i < 4036 ? 0x20 : unsetFill;
    d.RingPos = 4036;
    d.DecodedCount = 0;
    while (d.DecodedCount < targetSize) {
        const int sym = d.DecodeSymbol();
        if (sym < 256) {
            d.Emit(static_cast<std::uint8_t>(sym));
        } else {
            // The offset is read before the length check, so a stream that ends inside it is
            // reported as truncated even if the copy would also overrun.
            const int off = d.DecodeOffset();
            const int src = (d.RingPos - off - 1) & 0xFFF;
            // Symbols 256..313 stand for lengths 3..60.
            const int len = sym - 253;
            if (len > targetSize - d.DecodedCount) throw lzh::ElzhException(lzh::TErrorKind::Format, lzh::OverrunMessage);
            // Byte by byte, so a copy may read what it has just written: offset 0 repeats the last
            // byte.
            for (int k = 0; k < len; ++k) d.Emit(d.RingBuffer[static_cast<std::size_t>((src + k) & 0xFFF)]);
        }
    }
}

}  // namespace reference
