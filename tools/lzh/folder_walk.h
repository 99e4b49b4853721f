// The files that a command's operands stand for: each operand itself, and with
// -r the files inside the folders among them, at any depth.
#pragma once

#include <string>
#include <vector>

namespace lzhtool {

struct TOperandFile {
    std::string Path;      // as given, or the folder's path joined with the file's place in it
    std::string Relative;  // where its output goes below -d DIR: the file's name, or its place in the folder
};

// Which of a folder's files a command takes: pack those whose names do not
// end in "_" (the others are packed already), unpack and test those that do.
enum class TFolderChoice { Unpacked, Packed };

// The files of `operands`, in the order given; a folder's files in name order.
// Without `recursive` a folder stays an operand (the command then refuses it).
// Links to files inside folders are listed, not followed, so that the commands'
// rule for links applies to them; links to folders are neither listed nor entered. A folder that
// cannot be read adds a line to `errors`.
std::vector<TOperandFile> OperandFiles(const std::vector<std::string>& operands, bool recursive, TFolderChoice choice,
                                       std::vector<std::string>& errors);

}  // namespace lzhtool
