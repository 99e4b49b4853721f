#include "lzh/decompress/block_io.h"

#include <algorithm>
#include <cstring>

#include "lzh/common/errors.h"
#include "lzh/common/format.h"
#include "lzh/decompress/messages.h"

namespace lzh {

namespace {

const std::string& NameOf(const std::string* name) {
    static const std::string unnamed;
    return name != nullptr ? *name : unnamed;
}

// A count outside -1..asked cannot come from a working procedure: it is never
// trusted, since the bytes behind it were not moved.
bool ImpossibleCount(std::int32_t count, std::int32_t asked) { return count < -1 || count > asked; }

std::int32_t WriteDirect(const TBlockState& block, const std::uint8_t* buffer, std::int32_t count) {
    const std::int32_t written = block.Transport != nullptr
                                     ? block.Transport->Write(block.Transport->User, buffer, count)
                                     : fileio::FileWrite(block.OutHandle, buffer, count);
    if (ImpossibleCount(written, count))
        throw ELzrw1Exception(TErrorKind::Io, ImpossibleWriteCountMessage(NameOf(block.OutName), written, count));
    return written;
}

// Writes the OutPos - 1 waiting bytes; a failed or short write is an error.
void WriteWaitingBytes(TBlockState& block) {
    const std::int32_t waiting = block.OutPos - 1;
    const std::int32_t written = waiting == 0 ? 0 : WriteDirect(block, block.OutBuffer, waiting);
    CheckWriteCount(block, written, waiting);
}

}  // namespace

std::int32_t ReadDirect(const TBlockState& block, std::uint8_t* buffer, std::int32_t count) {
    const std::int32_t got = block.Transport != nullptr ? block.Transport->Read(block.Transport->User, buffer, count)
                                                        : fileio::FileRead(block.InHandle, buffer, count);
    if (ImpossibleCount(got, count))
        throw ELzrw1Exception(TErrorKind::Io, ImpossibleReadCountMessage(NameOf(block.InName), got, count));
    return got;
}

void ResetBlockState(TBlockState& block) {
    block.InPos = 1;
    block.InCount = 0;
    block.OutPos = 1;
}

void ReadInputBlock(TBlockState& block, std::uint8_t* Buffer, std::uint16_t Count, std::uint16_t& Actual) {
    if (block.InPos + Count - 1 > block.InCount) {
        // Keep the unread bytes at the start and fill the rest of the block behind them.
        const std::int32_t unread = std::max(0, block.InCount - block.InPos + 1);
        if (unread > 0)
            std::memmove(block.InBuffer, block.InBuffer + block.InPos - 1, static_cast<std::size_t>(unread));
        const std::int32_t got = ReadDirect(block, block.InBuffer + unread, IoBlockSize - unread);
        if (got < 0) throw ELzrw1Exception(TErrorKind::Io, BlockReadMessage(NameOf(block.InName)));
        block.InCount = unread + got;
        if (block.InCount == 0) {
            Actual = 0;  // used up; InPos stays, so the next request reads the input again
            return;
        }
        block.InPos = 1;
    }
    const std::int32_t available = std::min<std::int32_t>(Count, block.InCount - block.InPos + 1);
    std::memcpy(Buffer, block.InBuffer + block.InPos - 1, static_cast<std::size_t>(available));
    Actual = static_cast<std::uint16_t>(available);
    block.InPos = static_cast<std::uint16_t>(block.InPos + Count);
}

void WriteOutputBlock(TBlockState& block, std::uint8_t* Buffer, std::uint16_t Count, std::uint16_t& Actual) {
    if (Count == 0) {
        WriteWaitingBytes(block);  // OutPos is left as it is; the driver flushes once
        return;
    }
    if (block.OutPos - 1 + Count > IoBlockSize) {
        WriteWaitingBytes(block);
        block.OutPos = 1;
    }
    std::memcpy(block.OutBuffer + block.OutPos - 1, Buffer, Count);
    block.OutPos = static_cast<std::uint16_t>(block.OutPos + Count);
    Actual = Count;
}

void CheckReadCount(const TBlockState& block, std::int32_t actual, std::int32_t expected) {
    // Fewer bytes than the file should hold is damage to the image; a read that
    // failed is the file's. Both have the format's one text.
    if (actual != expected)
        throw ELzrw1Exception(actual < 0 ? TErrorKind::Io : TErrorKind::Format, ReadCountMessage(NameOf(block.InName)));
}

void CheckWriteCount(const TBlockState& block, std::int32_t actual, std::int32_t expected) {
    if (actual != expected) throw ELzrw1Exception(TErrorKind::Io, WriteMessage(NameOf(block.OutName)));
}

}  // namespace lzh
