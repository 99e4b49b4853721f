// Running one command over many files: one file per worker, the largest first,
// one line per file as each finishes, and the job's progress on the console.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace lzhtool {

struct TBatchItem {
    std::string Input;
    std::string Output;  // empty for a command that writes nothing
};

struct TBatchSettings {
    std::string Command;            // "pack", "unpack", "test": names the lines
    unsigned Workers = 1;           // at least 1
    bool Progress = false;          // the progress line on standard error
    bool FailuresOnStdout = false;  // "FILE: why" on standard output, for commands whose result is the verdict
};

// The line reporting an item's success; throws std::exception naming the file for a failure.
using TBatchJob = std::function<std::string(const TBatchItem&)>;

// Runs `job` on every item. Items whose outputs name the same file fail without
// being run: the result would depend on the order in which the workers finish.
// Returns 0 when every item succeeded, 1 otherwise.
int RunBatch(const std::vector<TBatchItem>& items, const TBatchSettings& settings, const TBatchJob& job);

// The number of workers when none is asked for: the machine's hardware threads.
unsigned DefaultWorkers();

}  // namespace lzhtool
