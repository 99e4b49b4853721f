#include "batch.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <numeric>
#include <system_error>
#include <thread>

#include "file_names.h"
#include "job_console.h"

namespace fs = std::filesystem;

namespace lzhtool {

namespace {

std::uintmax_t SizeOf(const std::string& path) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(fs::u8path(path), ec);
    return ec ? 0 : size;
}

// The reason each clashing item cannot run, or an empty string. An output that is
// another item's input is that item's output as well (a packed name maps onto
// itself, and -d gives every file the same folder), so it shows up here too.
std::vector<std::string> FindClashes(const std::vector<TBatchItem>& items) {
    std::vector<std::string> reasons(items.size());
    std::map<std::string, std::vector<std::size_t>> writers;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!items[i].Output.empty()) writers[SameFileKey(items[i].Output)].push_back(i);
    for (const auto& entry : writers) {
        if (entry.second.size() < 2) continue;
        for (const std::size_t i : entry.second)
            reasons[i] = items[i].Output + ": also the output of another file of this command; nothing done";
    }
    return reasons;
}

}  // namespace

unsigned DefaultWorkers() { return std::max(1u, std::thread::hardware_concurrency()); }

int RunBatch(const std::vector<TBatchItem>& items, const TBatchSettings& settings, const TBatchJob& job) {
    std::vector<std::uintmax_t> sizes;
    for (const TBatchItem& item : items) sizes.push_back(SizeOf(item.Input));
    // Largest first: the longest jobs set the job's end, so they start at once.
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });

    const std::vector<std::string> clashes = FindClashes(items);
    TJobConsole console("lzh " + settings.Command, std::accumulate(sizes.begin(), sizes.end(), std::uintmax_t{0}),
                        items.size(), settings.Progress);
    std::atomic<bool> failed{false};
    const auto fail = [&](std::size_t i, const std::string& why) {
        failed = true;
        if (settings.FailuresOnStdout) {
            console.FileDone(stdout, items[i].Input + ": " + why, sizes[i]);
        } else {
            console.FileDone(stderr, "lzh " + settings.Command + ": " + why, sizes[i]);
        }
    };
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t n; (n = next++) < order.size();) {
            const std::size_t i = order[n];
            if (!clashes[i].empty()) {
                fail(i, clashes[i]);
                continue;
            }
            try {
                console.FileDone(stdout, job(items[i]), sizes[i]);
            } catch (const std::exception& e) {
                fail(i, e.what());
            }
        }
    };
    std::vector<std::thread> workers;
    const std::size_t count = std::min<std::size_t>(std::max(1u, settings.Workers), items.size());
    for (std::size_t w = 1; w < count; ++w) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();
    return failed ? 1 : 0;
}

}  // namespace lzhtool
