/*
 * Spreads the items over worker threads that share one atomic counter into a prepared order.
 * Sizes, order and clashes are settled before any worker starts and are only read afterwards.
 * Whatever goes wrong with one item becomes a printed line and a flag, so the other items still
 * run. The flags give the exit status once all workers have ended.
 */
#include "batch.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <map>
#include <numeric>
#include <thread>

#include "file_names.h"
#include "progress_line.h"
#include "system_files.h"

namespace lzhtool {

namespace {

// Gives 0 for standard input, for anything that is not a regular file and for a file that cannot
// be examined. Such items sort last and add nothing to the total.
std::uint64_t SizeOf(const std::string& path) {
    TFileFacts facts;
    try {
        if (path != StandardStreamName && FindFile(path, facts) && facts.Regular) return facts.Size;
    } catch (const std::exception&) {
        // The item's own run reports it.
    }
    return 0;
}

// The reason each clashing item cannot run, or an empty string. An output that is
// another item's input is that item's output as well (a packed name maps onto
// itself, and -d gives every file the same folder), so it shows up here too.
std::vector<std::string> FindClashes(const std::vector<TBatchItem>& items) {
    std::vector<std::string> reasons(items.size());
    std::map<std::string, std::vector<std::size_t>> writers;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!items[i].Output.empty() && items[i].Output != StandardStreamName)
            writers[SameFileKey(items[i].Output)].push_back(i);
    // Every writer of a shared output gets a reason, not just the later ones. If items 0 and 2
    // write the same file, both fail and item 1 runs.
    for (const auto& entry : writers) {
        if (entry.second.size() < 2) continue;
        for (const std::size_t i : entry.second)
            reasons[i] = items[i].Output + ": also the output of another file of this command; nothing done";
    }
    return reasons;
}

}  // namespace

int RunBatch(const std::vector<TBatchItem>& items, const TBatchSettings& settings, const TBatchJob& job) {
    std::vector<std::uint64_t> sizes;
    // One item read from standard input makes the total unknown, which is passed to the progress
    // line as 0.
    bool totalKnown = true;
    for (const TBatchItem& item : items) {
        sizes.push_back(SizeOf(item.Input));
        totalKnown = totalKnown && item.Input != StandardStreamName;
    }
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), 0);
    // Largest first: the longest jobs set the job's end, so they start at once.
    if (!settings.InOrder)
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });

    const std::vector<std::string> clashes = FindClashes(items);
    TProgressLine progress("lzh " + settings.Command,
                           totalKnown ? std::accumulate(sizes.begin(), sizes.end(), std::uint64_t{0}) : 0,
                           items.size(), settings.Progress);
    std::atomic<bool> failed{false};
    std::atomic<bool> warned{false};
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // Fetching and incrementing in one step gives each position to a single worker.
        for (std::size_t n; (n = next++) < order.size();) {
            const std::size_t i = order[n];
            try {
                // A clash is thrown so that it takes the same path as a failed job: it is printed,
                // sets the flag and still counts as a file done.
                if (!clashes[i].empty()) throw std::runtime_error(clashes[i]);
                const TItemReport report = job(items[i], progress.Consumed());
                if (!report.Warning.empty()) {
                    // The flag is set before verbosity is looked at, so a quiet run still returns
                    // 2.
                    warned = true;
                    if (settings.Verbosity != TVerbosity::Quiet) progress.Print(stderr, "lzh: " + report.Warning);
                }
                if (settings.Verbosity == TVerbosity::Verbose && !report.VerboseLine.empty())
                    progress.Print(stderr, report.VerboseLine);
            } catch (const EInputSkipped& e) {
                warned = true;
                if (settings.Verbosity != TVerbosity::Quiet) progress.Print(stderr, std::string("lzh: ") + e.what());
            } catch (const std::exception& e) {
                failed = true;
                progress.Print(stderr, std::string("lzh: ") + e.what());
            }
            progress.FileDone();
        }
    };
    std::vector<std::thread> workers;
    // The calling thread is one of the workers, so the loop below starts at 1: with 4 workers and
    // 3 items, two threads are started. Without items the count is 0, and the caller's own run of
    // work finds nothing to take. A single worker is what keeps the given order.
    const std::size_t count = settings.InOrder ? 1 : std::min<std::size_t>(std::max(1u, settings.Workers), items.size());
    for (std::size_t w = 1; w < count; ++w) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();
    // Read after the joins, so every worker's flags are in. A failure outranks a warning.
    return failed ? 1 : warned ? 2 : 0;
}

}  // namespace lzhtool
