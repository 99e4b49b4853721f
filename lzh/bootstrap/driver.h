// The module-level interface of the decompression subsystem, the bootstrapper's
// way in: the file names, the block reader and writer over the one module-level
// block state, the token decoder with its own work tables, and the file
// driver. One decompression at a time runs through it. Every failure is an
// exception of the library's family (lzh::ELibraryError: ELzrw1Exception for
// the files and blocks, ElzhException for the decoder), carrying the format's
// message.
#pragma once

#include <cstdint>
#include <string>

#include "lzh/decompress/decoder.h"
#include "lzh/fileio/file_io.h"

namespace lzh {

// Paths of the compressed input and of the output, set by the caller before a
// decompression and named in the error messages.
extern std::string InFileName;
extern std::string OutFileName;

// --- the block reader and writer over the module-level state ---------------

// Makes the next read request read a block and the writer start empty.
void ResetBlockState();
// BlockIoProc forms of the block reader and writer: 32,768-byte blocks of the
// module-level input and output files.
void ReadInputBlock(std::uint8_t* Buffer, std::uint16_t Count, std::uint16_t& Actual);
void WriteOutputBlock(std::uint8_t* Buffer, std::uint16_t Count, std::uint16_t& Actual);
// Raise ELzrw1Exception naming InFileName / OutFileName when actual differs from expected.
void CheckReadCount(std::int32_t actual, std::int32_t expected);
void CheckWriteCount(std::int32_t actual, std::int32_t expected);
// The module-level block state itself, for the driver's tests and benchmarks.
TBlockState& BlockState();

// --- the token decoder -------------------------------------------------------

// DecodeThroughProcs in work tables obtained for this call and given back on every
// path; raises ElzhException also when they cannot be obtained.
void DecodeLzhStream(std::int32_t targetSize, BlockIoProc readProc, BlockIoProc writeProc);

// --- the file driver -----------------------------------------------------------

// Decompresses InFileName into OutFileName and returns 1. Raises ELzrw1Exception
// for the file and header failures, or lets the decoder's error through; after
// any failure the temporary file is deleted and OutFileName is as it was.
std::int32_t DecompressLzhFile();

// Decompresses between two files the caller has opened and keeps: the input
// at its start, the output new and empty. A file the caller could not open is
// passed as fileio::InvalidHandle and reported here as the driver reports it
// ("Inputfile ... not found !", "Outputfile ... can not be opened !"). The same
// checks, messages (naming InFileName and OutFileName) and write pattern as
// DecompressLzhFile, the output flushed at the end (a failed flush is a write
// error); neither file is closed here, and after a failure the caller removes
// the output. Returns 1.
std::int32_t DecompressLzhBetween(fileio::TFileHandle input, fileio::TFileHandle output);

// DecompressLzhFile with every error turned into the result -1; raises nothing.
std::int32_t TryDecompressLzhFile() noexcept;

}  // namespace lzh
