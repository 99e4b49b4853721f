// A file compressed into an LZH file by the file form's rules: the output is
// written whole or not at all (a device or FIFO is written into, never
// replaced), an output that is the input is refused, and a failure leaves a
// file already at the output's path as it was.
#pragma once

#include <string>

#include "lzh/compress/stream_encoder.h"

namespace lzh {

// Encodes the regular file inName into outName through `stream` (begun here
// with mode and threads), in pieces of a bounded size. Raises ELzrw1Exception
// for the files' failures (with the decoder's messages for the same cases, and
// one for an input that is not a regular file, whose size the header cannot
// state beforehand), ElzhException for an input over the format's limit, and
// EInputSizeMismatch when the file's size changes while it is read.
void EncodeFile(TStreamEncoder& stream, const std::string& inName, const std::string& outName, TParseMode mode,
                unsigned threads);

}  // namespace lzh
