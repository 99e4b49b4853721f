/*
 * Feeds a file through a TStreamEncoder piece by piece: the loop reads when the last piece is used
 * up, lets the encoder advance both positions, and writes what came out before the next round. The
 * input is checked and the stream begun before the output is opened, and Commit comes only after
 * the stream has finished. Failures leave as exceptions, with the destructors releasing both
 * files.
 */
#include "lzh/fileio/file_encoding.h"

#include <cstdint>

#include "lzh/common/caller_memory.h"
#include "lzh/common/errors.h"
#include "lzh/decompress/messages.h"
#include "lzh/fileio/file_io.h"
#include "lzh/fileio/output_file.h"

namespace lzh {

namespace {

// The bytes of one read of the input and of one write of the image.
constexpr std::int32_t PieceSize = 65536;

struct TInputFile {
    fileio::TFileHandle Handle;
    ~TInputFile() {
        if (Handle != fileio::InvalidHandle) fileio::FileClose(Handle);
    }
};

void WriteImagePiece(fileio::TFileHandle output, const std::uint8_t* bytes, std::size_t count,
                     const std::string& outName) {
    // The cast loses nothing, as count is at most PieceSize; a short write, as on a full disk,
    // counts as a failure.
    const auto size = static_cast<std::int32_t>(count);
    if (fileio::FileWrite(output, bytes, size) != size)
        throw ELzrw1Exception(TErrorKind::Io, WriteMessage(outName));
}

}  // namespace

void EncodeFile(TStreamEncoder& stream, const std::string& inName, const std::string& outName, TParseMode mode,
                unsigned threads) {
    // A folder opens for reading on some systems and fails at the first read; it is no input.
    if (fileio::IsFolder(inName)) throw ELzrw1Exception(TErrorKind::Io, InputIsFolderMessage(inName));
    const TInputFile input{fileio::FileOpenRead(inName)};
    if (input.Handle == fileio::InvalidHandle) throw ELzrw1Exception(TErrorKind::Io, InputNotFoundMessage(inName));
    const long long size = fileio::RegularFileSize(input.Handle);
    if (size < 0) throw ELzrw1Exception(TErrorKind::Io, InputNotRegularMessage(inName));
    if (fileio::IsSameFile(input.Handle, outName))
        throw ELzrw1Exception(TErrorKind::Io, OutputNotCreatedMessage(outName));
    // Begun before the output is opened, so an input over the limit throws with no temporary file
    // made.
    stream.Begin(static_cast<std::uint64_t>(size), mode, threads);

    const TBlockArray<std::uint8_t> inPiece = AllocateArray<std::uint8_t>(PieceSize);
    const TBlockArray<std::uint8_t> outPiece = AllocateArray<std::uint8_t>(PieceSize);
    if (!inPiece || !outPiece) throw ELzrw1Exception(TErrorKind::Memory, NoBufferMemoryMessage);
    fileio::TOutputFile output(outName);
    if (output.Handle() == fileio::InvalidHandle)
        throw ELzrw1Exception(TErrorKind::Io, OutputNotCreatedMessage(outName));

    std::size_t inSize = 0, inPos = 0;
    bool inputEnds = false;
    while (!stream.Finished()) {
        // Input the encoder has not taken yet is offered again before more is read.
        if (inPos == inSize && !inputEnds) {
            const std::int32_t got = fileio::FileRead(input.Handle, inPiece.get(), PieceSize);
            if (got < 0) throw ELzrw1Exception(TErrorKind::Io, BlockReadMessage(inName));
            inSize = static_cast<std::size_t>(got);
            inPos = 0;
            // Only a read of 0 ends the input, not a short one: 70,000 bytes can come as 65,536,
            // 4,464 and 0. After that the loop reads no more and just drains the encoder.
            inputEnds = got == 0;
        }
        std::size_t outPos = 0;
        stream.Encode(inPiece.get(), inSize, inPos, outPiece.get(), PieceSize, outPos, inputEnds);
        if (outPos > 0) WriteImagePiece(output.Handle(), outPiece.get(), outPos, outName);
    }
    // Checked once more at the end: the name may have been given to the input meanwhile.
    if (fileio::IsSameFile(input.Handle, outName) || !output.Commit())
        throw ELzrw1Exception(TErrorKind::Io, OutputNotCreatedMessage(outName));
}

}  // namespace lzh
