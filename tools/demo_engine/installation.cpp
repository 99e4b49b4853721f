/*
 * Turns a parsed list and a folder's files into one outcome per list entry or unlisted member,
 * unpacking what may be installed. InstallMembers first settles on one thread every verdict that
 * needs no unpacking, then prepares the install folder, and only then hands the remaining jobs to
 * UnpackAll. Each job points at its own outcome, so the threads write their results without a
 * lock. The outcomes must therefore neither grow nor move until all threads are joined.
 */
#include "installation.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "file_name_check.h"
#include "lzh.h"
#include "wide_text.h"

namespace engine {

namespace {

// More threads than this only wait for the same disk.
constexpr unsigned MaxThreads = 8;

// Closes the search on every way out of FilesOf. A failed FindFirstFileW gives
// INVALID_HANDLE_VALUE, not null, hence the test against that value. Copying is deleted because
// two owners would close one handle twice.
struct TFindHandle {
    HANDLE Handle;
    explicit TFindHandle(HANDLE handle) : Handle(handle) {}
    ~TFindHandle() {
        if (Handle != INVALID_HANDLE_VALUE) FindClose(Handle);
    }
    TFindHandle(const TFindHandle&) = delete;
    TFindHandle& operator=(const TFindHandle&) = delete;
};

struct TDecoderDeleter {
    void operator()(lzh_decoder* d) const { lzh_decoder_free(d); }
};
using TDecoderPtr = std::unique_ptr<lzh_decoder, TDecoderDeleter>;

bool EndsInUnderscore(const std::string& name) { return !name.empty() && name.back() == '_'; }

// One member to unpack, and where its outcome goes.
struct TJob {
    std::string InPath;
    std::string OutPath;
    TInstallOutcome* Outcome;
};

// Sets Installed only after the decoder reports success and the output file is found; on the other
// paths it keeps the false it was created with. A null decoder fails just this job, so the thread
// goes on and gives each job it takes a verdict.
void Unpack(lzh_decoder* d, const TJob& job) {
    TInstallOutcome& outcome = *job.Outcome;
    if (d == nullptr) {
        outcome.Verdict = "no memory for a decoder";
        return;
    }
    if (lzh_decode_file(d, job.InPath.c_str(), job.OutPath.c_str()) != LZH_OK) {
        outcome.Verdict = lzh_decoder_message(d);
        return;
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(WideFromUtf8(job.OutPath).c_str(), GetFileExInfoStandard, &data)) {
        outcome.Verdict = "unpacked, but the installed file cannot be found";
        return;
    }
    outcome.Installed = true;
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301.
    outcome.InstalledSize = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    outcome.Verdict = "OK";
}

// Each thread has a decoder of its own and takes the next job until none is left.
void UnpackAll(const std::vector<TJob>& jobs) {
    std::atomic<std::size_t> next{0};
    // Captures by reference, which holds only because the threads are joined before this function
    // returns. The atomic increment gives each index to one thread; a thread that draws an index
    // past the end stops.
    const auto work = [&] {
        const TDecoderPtr decoder(lzh_decoder_new());
        for (std::size_t i; (i = next++) < jobs.size();) Unpack(decoder.get(), jobs[i]);
    };
    // hardware_concurrency may return 0 when the count is unknown, which the clamp raises to 2.
    // With 16 CPUs and 3 jobs the clamp gives 8 and the minimum 3; with no jobs no thread starts.
    const std::size_t threadCount =
        std::min<std::size_t>(jobs.size(), std::clamp(std::thread::hardware_concurrency(), 2u, MaxThreads));
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < threadCount; ++t) threads.emplace_back(work);
    for (std::thread& thread : threads) thread.join();
}

// Creates the install folder, or finds it from an earlier run; "" or why it cannot be used.
std::string PrepareInstallFolder(const std::string& installFolder) {
    // CreateDirectoryW makes only the last folder of the path, so its parent must exist.
    // ERROR_ALREADY_EXISTS is also what a plain file of that name gives, so the attributes are
    // checked afterwards.
    const std::wstring path = WideFromUtf8(installFolder);
    if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return "the install folder cannot be created (error " + std::to_string(GetLastError()) + ")";
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // A link in its place would lead the files somewhere else.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return "the install folder is not a folder of its own";
    return "";
}

}  // namespace

std::vector<TFoundFile> FilesOf(const std::string& folder) {
    std::vector<TFoundFile> files;
    WIN32_FIND_DATAW found;
    const TFindHandle search(FindFirstFileW(WideFromUtf8(folder + "\\*").c_str(), &found));
    // A folder that cannot be searched gives the same empty result as one without files.
    if (search.Handle == INVALID_HANDLE_VALUE) return files;
    do {
        // In a do-while loop, continue goes to the condition, so the search still moves on. This
        // also drops the "." and ".." entries.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        files.push_back({Utf8FromWide(found.cFileName),
                         (static_cast<unsigned long long>(found.nFileSizeHigh) << 32) | found.nFileSizeLow});
    } while (FindNextFileW(search.Handle, &found));
    return files;
}

std::vector<TInstallOutcome> InstallMembers(const std::string& folder, const std::vector<TFoundFile>& found,
                                            const TSetupList& list, const std::string& installFolder,
                                            const std::string& skippedName) {
    std::vector<TInstallOutcome> outcomes;
    outcomes.reserve(list.Entries.size() + found.size());
    std::vector<bool> listed(found.size(), false);
    // Holds indexes, not pointers, because outcomes is still being filled.
    std::vector<std::pair<std::string, std::size_t>> toUnpack;  // the found member's name, and its outcome
    for (const TListEntry& entry : list.Entries) {
        TInstallOutcome outcome{entry.StoredName, entry.InstalledName, false, 0, false, 0, ""};
        const auto member = std::find_if(found.begin(), found.end(),
                                         [&](const TFoundFile& f) { return SameFileName(f.Name, entry.StoredName); });
        if (member != found.end()) {
            // Marked even if the entry is refused below, so that the member is not reported a
            // second time as unlisted.
            listed[static_cast<std::size_t>(member - found.begin())] = true;
            outcome.HasStoredSize = true;
            outcome.StoredSize = member->Size;
        }
        // The first reason that applies becomes the verdict: a missing member is reported as such
        // even when its entry also carries a refusal.
        if (member == found.end()) {
            outcome.Verdict = "not in the folder";
        } else if (!EndsInUnderscore(member->Name)) {
            outcome.Verdict = "refused: not an LZH member (its name does not end in \"_\")";
        } else if (!entry.Refusal.empty()) {
            outcome.Verdict = "refused: " + entry.Refusal;
        } else {
            toUnpack.emplace_back(member->Name, outcomes.size());
        }
        outcomes.push_back(std::move(outcome));
    }
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (listed[i] || !EndsInUnderscore(found[i].Name) || SameFileName(found[i].Name, skippedName)) continue;
        outcomes.push_back({found[i].Name, "", true, found[i].Size, false, 0, "not listed in Setup.lst"});
    }

    // With nothing to unpack the install folder is neither created nor checked.
    const std::string folderFault = toUnpack.empty() ? "" : PrepareInstallFolder(installFolder);
    std::vector<TJob> jobs;
    for (const auto& [name, index] : toUnpack) {
        TInstallOutcome& outcome = outcomes[index];
        if (!folderFault.empty()) {
            outcome.Verdict = folderFault;
            continue;
        }
        // The address stays valid because outcomes gets no further elements from here on. The
        // stored name is taken as found on disk, the installed name from the list, where an empty
        // Refusal has vouched for it.
        jobs.push_back({folder + "\\" + name, installFolder + "\\" + outcome.InstalledName, &outcome});
    }
    UnpackAll(jobs);
    return outcomes;
}

}  // namespace engine
