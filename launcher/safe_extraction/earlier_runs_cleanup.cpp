#include "launcher/safe_extraction/earlier_runs_cleanup.h"

#include <windows.h>

#include "launcher/paths.h"
#include "launcher/safe_extraction/nt_files.h"
#include "launcher/safe_extraction/run_folder_name.h"
#include "launcher/safe_extraction/security_checks.h"
#include "launcher/safe_extraction/security_descriptors.h"
#include "runtime/wide_text.h"

namespace launcher {

namespace {

constexpr ULONG ShareEverything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// DELETE is refused while another opener does not share deleting: a held
// folder or file stays. READ_CONTROL reads the security of a candidate.
// FILE_WRITE_ATTRIBUTES clears a read-only attribute where the removal cannot ignore it.
constexpr ACCESS_MASK EntryAccess =
    DELETE | FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
constexpr ACCESS_MASK CandidateAccess = EntryAccess | READ_CONTROL;

struct TBudget {
    std::size_t EntriesLeft = MaxEntriesPerRun;
};

bool TakeEntry(TBudget& budget) {
    if (budget.EntriesLeft == 0) return false;
    --budget.EntriesLeft;
    return true;
}

// Systems before Windows 10 1809 (and Wine) refuse to remove a read-only file.
bool Remove(HANDLE entry, const TEntryInfo& info) {
    if (RemoveWhenClosed(entry)) return true;
    if ((info.Attributes & FILE_ATTRIBUTE_READONLY) == 0) return false;
    // Zero times stay as they are; FILE_ATTRIBUTE_NORMAL stands for no attribute at all.
    FILE_BASIC_INFO basic = {};
    const DWORD others = info.Attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    basic.FileAttributes = others != 0 ? others : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic) && RemoveWhenClosed(entry);
}

// Removes what is inside the folder of the handle; true when all of it went.
bool RemoveContents(HANDLE folder, const std::string& path, std::size_t depth, TBudget& budget);

// Removes the entry `name` of `folder`; true when it went.
bool RemoveEntry(HANDLE folder, const std::string& folderPath, const std::wstring& name, std::size_t depth,
                 TBudget& budget) {
    if (!TakeEntry(budget)) return false;
    DWORD error = ERROR_SUCCESS;
    const TOwnedHandle entry = OpenInFolder(folder, name, {EntryAccess, ShareEverything, FILE_OPEN, 0}, error);
    TEntryInfo info;
    if (!entry.IsValid() || !QueryEntry(entry.Get(), info)) return false;
    const std::string path = folderPath + "\\" + runtime::Utf8FromWide(name);
    // Windows opened the link itself, which goes as an entry. Wine shows a
    // Unix link only by its path and opens what it names, which must stay.
    if ((info.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return Remove(entry.Get(), info);
    if (PathMayBeALink(path)) return false;
    if ((info.Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
        (depth >= MaxDepth || !RemoveContents(entry.Get(), path, depth + 1, budget)))
        return false;
    return Remove(entry.Get(), info);
}

bool RemoveContents(HANDLE folder, const std::string& path, std::size_t depth, TBudget& budget) {
    // One more than the budget allows: a folder with more is not emptied in this run.
    const std::vector<std::wstring> names = ListFolder(folder, L"", budget.EntriesLeft + 1);
    bool all = true;
    for (const std::wstring& name : names)
        if (!RemoveEntry(folder, path, name, depth, budget)) all = false;
    return all;
}

void RemoveIfAnEarlierRun(const TBaseFolder& base, const std::wstring& name, const TFolderSecurity& reference,
                          const std::wstring& runningUser, TBudget& budget) {
    DWORD error = ERROR_SUCCESS;
    const TOwnedHandle candidate =
        OpenInFolder(base.Get(), name, {CandidateAccess, ShareEverything, FILE_OPEN, FILE_DIRECTORY_FILE}, error);
    // Held (a setup engine still runs there), gone, or no folder.
    if (!candidate.IsValid()) return;
    TEntryInfo info;
    const std::string path = base.Path() + "\\" + runtime::Utf8FromWide(name);
    if (!QueryEntry(candidate.Get(), info) || (info.Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (info.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || PathMayBeALink(path))
        return;
    TFolderSecurity security;
    if (!ReadSecurity(candidate.Get(), security) || !HasTheFormOf(security, reference, runningUser)) return;
    if (RemoveContents(candidate.Get(), path, 1, budget)) RemoveWhenClosed(candidate.Get());
}

void CleanUp(const TBaseFolder& base, const TExtractionFolder& own) {
    TFolderSecurity reference;
    if (!ReadSecurity(own.RunFolder(), reference)) return;
    const std::wstring runningUser = RunningUserSid();
    TBudget budget;
    std::size_t folders = 0;
    // The file system picks the names of the prefix; the exact pattern is checked here.
    const std::string prefix = FolderPrefix;
    const std::wstring pattern = std::wstring(prefix.begin(), prefix.end()) + L"*";
    for (const std::wstring& name : ListFolder(base.Get(), pattern, MaxCandidatesPerRun)) {
        if (folders == MaxFoldersPerRun || budget.EntriesLeft == 0) break;
        if (!IsRunFolderName(name) || CompareStringOrdinal(name.c_str(), -1, own.RunFolderName().c_str(), -1, TRUE) ==
                                          CSTR_EQUAL)
            continue;
        ++folders;
        RemoveIfAnEarlierRun(base, name, reference, runningUser, budget);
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

}  // namespace launcher

namespace launcher {

void RemoveFinishedRunFolder(HANDLE runFolder, const std::string& path) noexcept {
    try {
        TBudget budget;
        if (RemoveContents(runFolder, path, 1, budget)) RemoveWhenClosed(runFolder);
    } catch (...) {
        // A name that does not convert, or memory exhausted: what is left stays.
    }
}

}  // namespace launcher
