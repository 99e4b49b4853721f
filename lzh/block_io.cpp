#include "lzh/block_io.h"

#include <algorithm>
#include <cstring>

#include "lzh/driver.h"
#include "lzh/errors.h"
#include "lzh/format.h"
#include "lzh/messages.h"

namespace lzh {

namespace {

TBlockState State;

// Writes the OutPos - 1 waiting bytes; a failed or short write is an error.
void WriteWaitingBytes() {
    const std::int32_t waiting = State.OutPos - 1;
    const std::int32_t written = waiting == 0 ? 0 : fileio::FileWrite(State.OutHandle, State.OutBuffer, waiting);
    CheckWriteCount(written, waiting);
}

}  // namespace

TBlockState& BlockState() { return State; }

void ResetBlockState() {
    State.InPos = 1;
    State.InCount = 0;
    State.OutPos = 1;
}

void ReadInputBlock(std::uint8_t* Buffer, std::uint16_t Count, std::uint16_t& Actual) {
    if (State.InPos + Count - 1 > State.InCount) {
        // Keep the unread bytes at the start and fill the rest of the block behind them.
        const std::int32_t unread = std::max(0, State.InCount - State.InPos + 1);
        if (unread > 0)
            std::memmove(State.InBuffer, State.InBuffer + State.InPos - 1, static_cast<std::size_t>(unread));
        const std::int32_t got = fileio::FileRead(State.InHandle, State.InBuffer + unread, IoBlockSize - unread);
        if (got < 0) throw ELzrw1Exception(BlockReadMessage(InFileName));
        State.InCount = unread + got;
        if (State.InCount == 0) {
            Actual = 0;  // used up; InPos stays, so the next request reads the file again
            return;
        }
        State.InPos = 1;
    }
    const std::int32_t available = std::min<std::int32_t>(Count, State.InCount - State.InPos + 1);
    std::memcpy(Buffer, State.InBuffer + State.InPos - 1, static_cast<std::size_t>(available));
    Actual = static_cast<std::uint16_t>(available);
    State.InPos = static_cast<std::uint16_t>(State.InPos + Count);
}

void WriteOutputBlock(std::uint8_t* Buffer, std::uint16_t Count, std::uint16_t& Actual) {
    if (Count == 0) {
        WriteWaitingBytes();  // OutPos is left as it is; the driver flushes once
        return;
    }
    if (State.OutPos - 1 + Count > IoBlockSize) {
        WriteWaitingBytes();
        State.OutPos = 1;
    }
    std::memcpy(State.OutBuffer + State.OutPos - 1, Buffer, Count);
    State.OutPos = static_cast<std::uint16_t>(State.OutPos + Count);
    Actual = Count;
}

void CheckReadCount(std::int32_t actual, std::int32_t expected) {
    if (actual != expected) throw ELzrw1Exception(ReadCountMessage(InFileName));
}

void CheckWriteCount(std::int32_t actual, std::int32_t expected) {
    if (actual != expected) throw ELzrw1Exception(WriteMessage(OutFileName));
}

}  // namespace lzh
