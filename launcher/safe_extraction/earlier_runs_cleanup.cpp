#include "launcher/safe_extraction/earlier_runs_cleanup.h"

#include <windows.h>

#include <vector>

#include "launcher/common/paths.h"
#include "launcher/safe_extraction/nt_files.h"
#include "launcher/safe_extraction/run_folder_name.h"
#include "launcher/safe_extraction/security_checks.h"
#include "launcher/safe_extraction/security_descriptors.h"
#include "launcher/safe_extraction/tree_removal.h"
#include "runtime/wide_text.h"

namespace launcher {

namespace {

constexpr ULONG ShareEverything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Enough to tell a folder of this program's form: what it is and its security.
constexpr ACCESS_MASK CandidateAccess = FILE_READ_ATTRIBUTES | READ_CONTROL;

// Whether the entry `name` of the base is a folder, not a link, with exactly
// the security this program gives its run folders, made or changed more than
// a day ago: a tree whose folder is younger is younger itself, and is passed
// by without a look inside.
bool IsAnAgedTreeOfThisProgram(const TBaseFolder& base, const std::wstring& name, const TFolderSecurity& reference,
                               const std::wstring& runningUser) {
    DWORD error = ERROR_SUCCESS;
    const TOwnedHandle candidate =
        OpenInFolder(base.Get(), name, {CandidateAccess, ShareEverything, FILE_OPEN, FILE_DIRECTORY_FILE}, error);
    // Gone, or no folder.
    if (!candidate.IsValid()) return false;
    TEntryInfo info;
    if (!QueryEntry(candidate.Get(), info) || (info.Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (info.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return false;
    TFolderSecurity security;
    std::uint64_t time = 0;
    return ReadSecurity(candidate.Get(), security) && HasTheFormOf(security, reference, runningUser) &&
           QueryNewestTime(candidate.Get(), time) && IsOlderThanADay(time);
}

// The names of the run folders' pattern in the base, other than this run's
// own, at most MaxCandidatesPerRun of them: all are read before any tree is
// removed, since a listing that goes on while entries go may skip some. The
// file system picks the names of the prefix; the exact pattern, checked here,
// costs nothing.
std::vector<std::wstring> CandidateNames(const TBaseFolder& base, const TExtractionFolder& own) {
    std::vector<std::wstring> names;
    const std::string prefix = FolderPrefix;
    ForEachName(base.Get(), std::wstring(prefix.begin(), prefix.end()) + L"*", [&](const std::wstring& name) {
        if (IsRunFolderName(name) &&
            CompareStringOrdinal(name.c_str(), -1, own.RunFolderName().c_str(), -1, TRUE) != CSTR_EQUAL)
            names.push_back(name);
        return names.size() < MaxCandidatesPerRun;
    });
    return names;
}

void CleanUp(const TBaseFolder& base, const TExtractionFolder& own) {
    TFolderSecurity reference;
    if (!ReadSecurity(own.RunFolder(), reference)) return;
    const std::wstring runningUser = RunningUserSid();
    std::size_t foldersLeft = MaxFoldersPerRun;
    std::size_t entriesLeft = MaxEntriesPerRun;
    for (const std::wstring& name : CandidateNames(base, own)) {
        if (foldersLeft == 0 || entriesLeft == 0) return;
        if (!IsAnAgedTreeOfThisProgram(base, name, reference, runningUser)) continue;
        --foldersLeft;
        const std::string path = base.Path() + "\\" + runtime::Utf8FromWide(name);
        entriesLeft -= RemoveTreeAllOrNothing(base.Get(), name, path, {TRequiredAge::OlderThanADay, entriesLeft});
    }
}

}  // namespace

void CleanUpEarlierRuns(const TBaseFolder& base, const TExtractionFolder& own) noexcept {
    try {
        CleanUp(base, own);
    } catch (...) {
        // A name that does not convert, or memory exhausted: what is left stays.
    }
}

void RemoveFinishedRun(const TBaseFolder& base, TExtractionFolder& own) noexcept {
    try {
        const std::wstring name = own.RunFolderName();
        const std::string path = own.RunFolderPath();
        own.Release();
        RemoveTreeAllOrNothing(base.Get(), name, path, {TRequiredAge::Any, MaxEntriesPerRun});
    } catch (...) {
        // A name that does not convert, or memory exhausted: what is left stays.
    }
}

}  // namespace launcher
