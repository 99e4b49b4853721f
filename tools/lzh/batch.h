// Running one command over many files: several files at once, the largest
// first (or one after another in the given order, for outputs that share
// standard output), each file's errors, warnings and verbose line as it
// finishes, and the job's progress line.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lzhtool {

struct TBatchItem {
    std::string Input;   // "-": standard input
    std::string Output;  // "-": standard output; empty for a command that writes nothing
};

// What the tool prints besides errors, which it always prints.
enum class TVerbosity { Quiet, Normal, Verbose };

struct TBatchSettings {
    std::string Command;  // "pack", "unpack", "test": names the progress line
    unsigned Workers = 1;  // files at once, at least 1
    bool InOrder = false;  // one file after another in the given order
    bool Progress = false;  // the progress line on standard error
    TVerbosity Verbosity = TVerbosity::Normal;
};

// What an item that succeeded reports: a line for -v, and warnings (printed
// unless quiet; they make the exit status 2).
struct TItemReport {
    std::string VerboseLine;
    std::string Warning;
};

// Works on one item, counting the input bytes taken in `consumed`; throws
// std::exception with a text that names the file for a failure, and
// EInputSkipped for an input passed over (a warning, as a report's).
using TBatchJob = std::function<TItemReport(const TBatchItem&, std::atomic<std::uint64_t>& consumed)>;

// Runs `job` on every item. Items whose outputs name the same file fail without
// being run: the result would depend on the order in which the workers finish.
// Returns 0 when every item succeeded, 2 when some warned and none failed, 1
// when any failed.
int RunBatch(const std::vector<TBatchItem>& items, const TBatchSettings& settings, const TBatchJob& job);

}  // namespace lzhtool
