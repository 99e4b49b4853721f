// The tool's commands. Each returns the process exit status (0 success,
// 1 failure) and reports on standard output and standard error. Paths are UTF-8.
#pragma once

#include <string>
#include <vector>

namespace lzhtool {

// What the many-file commands share.
struct TJobOptions {
    unsigned Workers = 1;
    bool Progress = false;  // the progress line on standard error
    bool Force = false;     // replace existing outputs
};

// Where outputs go: Output names the one output of a single file; Folder
// receives every output; with neither, each output lies beside its input.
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
