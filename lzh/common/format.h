// Facts of the LZH file format: the header, the token alphabet, the adaptive
// Huffman model's shape, the history window and the offset prefix code.
#pragma once

#include <cstdint>

namespace lzh {

// --- header ---------------------------------------------------------------
constexpr std::uint32_t LzhSignature = 0x4C5A4821u;   // "!HZL" read as a little-endian 32-bit value
constexpr int HeaderSize = 8;                         // signature, then OriginalSize, both 4 bytes little-endian
constexpr int SignatureSize = 4;                      // bytes of the signature field
constexpr int OriginalSizeFieldSize = 4;              // bytes of the signed 32-bit OriginalSize field
constexpr std::int32_t MaxOriginalSize = 0x7FFFFFFF;  // OriginalSize is signed: larger values read as negative

// --- tokens ---------------------------------------------------------------
constexpr int LiteralCount = 256;                             // symbols 0..255 are literal bytes
constexpr int SymbolCount = 314;                              // symbols 256..313 are copy lengths
constexpr int MinCopyLength = 3;                              // copy symbol 256 stands for 3 bytes
constexpr int MaxCopyLength = 60;                             // copy symbol 313 stands for 60 bytes
constexpr int CopyLengthBias = LiteralCount - MinCopyLength;  // length = symbol - 253

// --- adaptive Huffman model -------------------------------------------------
constexpr int NodeCount = 2 * SymbolCount - 1;          // tree positions 0..626; also the leaf mark in NodeChild
constexpr int RootPos = NodeCount - 1;                  // position of the root
constexpr int FreqEntries = NodeCount + 1;              // NodeFreq has a sentinel entry after the root
constexpr int ParentEntries = NodeCount + SymbolCount;  // NodeParent also maps symbol s to its leaf at 627 + s
constexpr int ChildEntries = NodeCount;                 // one NodeChild entry per position
constexpr std::uint16_t FreqSentinel = 0xFFFF;          // NodeFreq[627]: above every count, stops the update's search
constexpr std::uint16_t RebuildLimit = 0x8000;          // root count at which the next update rebuilds first

// --- history window ---------------------------------------------------------
constexpr int RingSize = 4096;                       // bytes of history
constexpr int RingMask = RingSize - 1;               // positions wrap by AND, never by comparison
constexpr int RingStart = RingSize - MaxCopyLength;  // 4036: first position written; 0..4035 start as spaces
constexpr std::uint8_t RingFill = 0x20;              // the initial content of positions 0..RingStart-1

// --- offset code ------------------------------------------------------------
constexpr int OffsetLowBits = 6;         // lower offset bits sent as they are
constexpr int OffsetUpperCount = 64;     // values of the upper 6 bits, each with its own prefix code
constexpr int MaxOffset = RingSize - 1;  // copies start offset + 1 bytes back, so 1..4096 back

// --- block layer ------------------------------------------------------------
constexpr int IoBlockSize = 32768;              // bytes per file read and per full block write
constexpr int IoBufferSize = IoBlockSize + 16;  // the block buffers' allocated size

static_assert(NodeCount == 627 && RootPos == 626, "tree of 314 leaves");
static_assert(ParentEntries == 941 && FreqEntries == 628, "table sizes of the model");
static_assert(MaxCopyLength + CopyLengthBias == SymbolCount - 1, "the last symbol is the longest copy");
static_assert(RingStart == 4036, "writing starts 60 bytes before the end of the window");
static_assert(OffsetUpperCount << OffsetLowBits == RingSize, "an offset reaches every window position");
static_assert((RingSize & RingMask) == 0, "the window size is a power of two");
static_assert(IoBlockSize <= 0xFFFF, "a block count fits the 16-bit Count of BlockIoProc");

}  // namespace lzh
