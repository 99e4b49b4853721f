#include "launcher/safe_extraction/tree_removal.h"

#include <vector>

#include "launcher/common/owned_handle.h"
#include "launcher/safe_extraction/nt_files.h"
#include "launcher/safe_extraction/wine_detection.h"
#include "runtime/wide_text.h"

namespace launcher {

namespace {

// DELETE with no sharing is refused while any other handle to the entry is
// open, and keeps anyone from opening it until the tree is done.
// FILE_WRITE_ATTRIBUTES clears a read-only attribute where the removal cannot ignore it.
constexpr ACCESS_MASK EntryAccess =
    DELETE | FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
constexpr ULONG NoSharing = 0;
constexpr std::uint64_t TicksPerSecond = 10000000;  // FILETIME counts 100 ns
constexpr std::uint64_t ADay = 24 * 60 * 60 * TicksPerSecond;

struct TOpenedEntry {
    TOwnedHandle Handle;
    bool IsFolder = false;
};

class TTreeOpening {
   public:
    explicit TTreeOpening(const TTreeRemovalRequest& request) : Request(request), Wine(RunsUnderWine()) {}

    // Opens the entry and, for a folder, everything inside, children before
    // their folder; false as soon as one cannot be had.
    bool Open(HANDLE parent, const std::wstring& name, const std::string& path, std::size_t depth) {
        if (Entries.size() == Request.EntryLimit) return false;
        DWORD error = ERROR_SUCCESS;
        TOwnedHandle entry = OpenInFolder(parent, name, {EntryAccess, NoSharing, FILE_OPEN, 0}, error);
        TEntryInfo info;
        std::uint64_t time = 0;
        if (!entry.IsValid() || !QueryEntry(entry.Get(), info) || !QueryNewestTime(entry.Get(), time)) return false;
        if (time > Newest) Newest = time;
        // Windows opened a link itself, which goes as an entry. Wine shows a
        // Unix link only by its path and opens what it names, which must stay.
        const bool isLink = (info.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (!isLink && Wine && PathMayBeALink(path)) return false;
        const bool isFolder = !isLink && (info.Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (isFolder) {
            if (depth >= MaxDepth) return false;
            // One more than allowed: a folder with more is not opened whole.
            for (const std::wstring& inner : ListFolder(entry.Get(), L"", Request.EntryLimit - Entries.size() + 1))
                if (!Open(entry.Get(), inner, path + "\\" + runtime::Utf8FromWide(inner), depth + 1)) return false;
            if (Entries.size() == Request.EntryLimit) return false;
        }
        Entries.push_back({std::move(entry), isFolder});
        return true;
    }

    bool IsOldEnough() const { return Request.Age == TRequiredAge::Any || IsOlderThanADay(Newest); }

    // Every file and link is marked first, and the marks are taken back when
    // one cannot be: nothing of a tree goes unless all of it can. Then the
    // handles close, children before their folders, and each folder, empty by
    // then, goes with its own.
    std::size_t Remove() {
        std::size_t marked = 0;
        for (; marked < Entries.size(); ++marked) {
            const TOpenedEntry& entry = Entries[marked];
            if (!entry.IsFolder && !MarkForRemovalOnClose(entry.Handle.Get())) break;
        }
        if (marked < Entries.size()) {
            for (std::size_t i = 0; i < marked; ++i)
                if (!Entries[i].IsFolder) UnmarkForRemoval(Entries[i].Handle.Get());
            return 0;
        }
        for (TOpenedEntry& entry : Entries)
            if (!entry.IsFolder) entry.Handle = TOwnedHandle();
        std::size_t removed = 0;
        for (TOpenedEntry& entry : Entries) {
            if (entry.IsFolder) {
                if (!MarkForRemovalOnClose(entry.Handle.Get())) return removed;
                entry.Handle = TOwnedHandle();
            }
            ++removed;
        }
        return removed;
    }

   private:
    TTreeRemovalRequest Request;
    bool Wine;
    std::vector<TOpenedEntry> Entries;
    std::uint64_t Newest = 0;
};

}  // namespace

bool IsOlderThanADay(std::uint64_t time) {
    FILETIME now = {};
    GetSystemTimeAsFileTime(&now);
    const std::uint64_t current = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return time < current && current - time > ADay;
}

std::size_t RemoveTreeAllOrNothing(HANDLE parent, const std::wstring& name, const std::string& path,
                                   const TTreeRemovalRequest& request) {
    TTreeOpening tree(request);
    if (!tree.Open(parent, name, path, 1) || !tree.IsOldEnough()) return 0;
    return tree.Remove();
}

}  // namespace launcher
