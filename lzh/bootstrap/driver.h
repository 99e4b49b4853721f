// The file decompression driver: one LZH file into one plain file, with every
// resource released on every path. The output is written under a temporary name
// beside OutFileName and renamed into place after a complete decode, so no
// failure touches a file already at OutFileName.
#pragma once

#include <cstdint>
#include <string>

#include "lzh/fileio/file_io.h"

namespace lzh {

// Paths of the compressed input and of the output, set by the caller before a
// decompression and named in the error messages.
extern std::string InFileName;
extern std::string OutFileName;

// Decompresses InFileName into OutFileName and returns 1. Raises ELzrw1Exception
// for the file and header failures, or lets the decoder's error through; after
// any failure the temporary file is deleted and OutFileName is as it was.
std::int32_t DecompressLzhFile();

// Decompresses between two files the caller has opened and keeps: the input
// at its start, the output new and empty. The same checks, messages (naming
// InFileName and OutFileName) and write pattern as DecompressLzhFile, the output
// flushed at the end; neither file is closed here, and after a failure the
// caller removes the output. Returns 1.
std::int32_t DecompressLzhBetween(fileio::TFileHandle input, fileio::TFileHandle output);

// DecompressLzhFile with every error turned into the result -1; raises nothing.
std::int32_t TryDecompressLzhFile() noexcept;

}  // namespace lzh
