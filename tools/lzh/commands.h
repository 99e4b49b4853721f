// The tool's commands. Each returns the process exit status (0 success,
// 1 failure, 2 warning) and reports on standard error; only `info` and
// outputs sent to standard output use standard output. Paths are UTF-8, and
// "-" stands for standard input or output.
#pragma once

#include <string>
#include <vector>

#include "batch.h"

namespace lzhtool {

// What the many-file commands share.
struct TJobOptions {
    unsigned Threads = 1;  // at least 1: shared between files worked on at once and threads within one file
    bool ThreadsGiven = false;  // -j N: every thread is used; by default a file gets no more than speed it up
    bool Progress = false;  // the progress line on standard error (not drawn over a terminal being read)
    bool Force = false;     // replace existing outputs, write into devices and terminals, follow links, read FIFOs
    bool Recursive = false;  // -r: the files inside folders given as operands
    bool RemoveInputs = false;  // --rm: a named input goes once its output is complete (not for standard output)
    TVerbosity Verbosity = TVerbosity::Normal;
};

// Where outputs go: Output names the one output of a single file ("-": standard
// output); Folder receives every output (a file found by -r at its place below
// its operand folder); with neither, each output lies beside its input, and
// standard input's goes to standard output.
struct TOutputPlace {
    std::string Output;
    std::string Folder;
};

// Compresses each file; its output is named by the "_" rule. Greedy picks the
// faster parse that gives a larger file.
int PackCommand(const std::vector<std::string>& files, const TOutputPlace& place, const TJobOptions& options,
                bool greedy);
// Decompresses each file into Output or into Folder under the file's own name.
int UnpackCommand(const std::vector<std::string>& files, const TOutputPlace& place, const TJobOptions& options);
int TestCommand(const std::vector<std::string>& files, const TJobOptions& options);
int InfoCommand(const std::vector<std::string>& files);

}  // namespace lzhtool
