// The bootstrapper's interface: one decompression at a time through the
// module-level names and block state, over the reentrant core.
#include "lzh/bootstrap/driver.h"

#include "lzh/common/errors.h"
#include "lzh/decompress/block_io.h"
#include "lzh/decompress/decompressor.h"
#include "lzh/decompress/messages.h"
#include "lzh/decompress/work_tables.h"

namespace lzh {

// Both names are plain globals that each call reads afresh, so set them before starting and leave
// them alone until the call has returned.
std::string InFileName;
std::string OutFileName;

namespace {

// One object serves every function here, so two decompressions at once, on two threads or one
// inside the other, would overwrite each other's buffers, handles and positions.
TBlockState ModuleBlockState;

// Lends both block buffers to the module-level block state for one call; they are
// obtained before anything else and released last.
struct TLentBuffers {
    // As a member initialiser this runs before the constructor's body, so a failed allocation
    // throws with the block state untouched.
    TIoBuffers Buffers = AllocIoBuffers();
    TLentBuffers() {
        ModuleBlockState.InBuffer = Buffers.In.get();
        ModuleBlockState.OutBuffer = Buffers.Out.get();
        ModuleBlockState.Transport = nullptr;
    }
    // The body runs before the member Buffers is destroyed, so the state drops its pointers while
    // the memory is still there.
    ~TLentBuffers() {
        ModuleBlockState.InBuffer = nullptr;
        ModuleBlockState.OutBuffer = nullptr;
    }
    TLentBuffers(const TLentBuffers&) = delete;
    TLentBuffers& operator=(const TLentBuffers&) = delete;
};

// Lends the caller's files to the block layer for one call; they stay open.
struct TLentFiles {
    TLentFiles(fileio::TFileHandle input, fileio::TFileHandle output) {
        ModuleBlockState.InHandle = input;
        ModuleBlockState.OutHandle = output;
    }
    ~TLentFiles() {
        ModuleBlockState.InHandle = fileio::InvalidHandle;
        ModuleBlockState.OutHandle = fileio::InvalidHandle;
    }
    TLentFiles(const TLentFiles&) = delete;
    TLentFiles& operator=(const TLentFiles&) = delete;
};

}  // namespace

TBlockState& BlockState() {
    // The state holds pointers to the names, not copies, so an error message shows what the names
    // hold when it is built.
    ModuleBlockState.InName = &InFileName;
    ModuleBlockState.OutName = &OutFileName;
    return ModuleBlockState;
}

void ResetBlockState() { ResetBlockState(BlockState()); }

void ReadInputBlock(std::uint8_t* Buffer, std::uint16_t Count, std::uint16_t& Actual) {
    ReadInputBlock(BlockState(), Buffer, Count, Actual);
}

void WriteOutputBlock(std::uint8_t* Buffer, std::uint16_t Count, std::uint16_t& Actual) {
    WriteOutputBlock(BlockState(), Buffer, Count, Actual);
}

void CheckReadCount(std::int32_t actual, std::int32_t expected) { CheckReadCount(BlockState(), actual, expected); }

void CheckWriteCount(std::int32_t actual, std::int32_t expected) { CheckWriteCount(BlockState(), actual, expected); }

// Lends no buffers or files: with ReadInputBlock or WriteOutputBlock as the procs, the caller must
// have filled in BlockState() first.
void DecodeLzhStream(std::int32_t targetSize, BlockIoProc readProc, BlockIoProc writeProc) {
    const TWorkTables tables = AllocWorkTables();
    DecodeThroughProcs(tables, targetSize, readProc, writeProc);
}

std::int32_t DecompressLzhFile() {
    const TLentBuffers buffers;
    core::DecompressFile(BlockState(), InFileName, OutFileName, nullptr);
    return 1;
}

std::int32_t DecompressLzhBetween(fileio::TFileHandle input, fileio::TFileHandle output) {
    // Both handles are checked before anything is allocated, the input first, so two invalid
    // handles are reported as a missing input.
    if (input == fileio::InvalidHandle) throw ELzrw1Exception(TErrorKind::Io, InputNotFoundMessage(InFileName));
    if (output == fileio::InvalidHandle)
        throw ELzrw1Exception(TErrorKind::Io, OutputNotCreatedMessage(OutFileName));
    const TLentBuffers buffers;
    TBlockState& block = BlockState();
    // Declared after buffers and so destroyed before it: the handles leave the state first, then
    // the buffers.
    const TLentFiles files(input, output);
    core::DecompressImage(block, nullptr);
    // Only a successful flush lets the call return 1.
    if (!fileio::FileFlush(output)) throw ELzrw1Exception(TErrorKind::Io, WriteMessage(OutFileName));
    return 1;
}

std::int32_t TryDecompressLzhFile() noexcept {
    try {
        return DecompressLzhFile();
    } catch (...) {
        return -1;
    }
}

}  // namespace lzh
