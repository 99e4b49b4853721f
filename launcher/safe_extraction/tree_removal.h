// Removing one folder tree by handle, all or nothing: every entry is opened
// first, with DELETE and no sharing, never through a link (a link inside is
// an entry of its own and goes as a link), and only when every one of them
// opened is anything removed. A single entry that some process still has
// open (a helper of a setup engine, a file it reads, its working directory)
// leaves the whole tree as it is.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace launcher {

// Fixed bounds, so that a tree filled by others can neither stall nor exhaust a run.
constexpr std::size_t MaxDepth = 32;  // folders inside folders

// How old the newest entry of a tree must be for it to go: a tree whose run
// was cut short (ended by force, a restart in the middle of an install) may
// still be continued from for a while.
enum class TRequiredAge { Any, OlderThanADay };

// Whether a time read by QueryNewestTime lies more than a day back.
bool IsOlderThanADay(std::uint64_t time);

struct TTreeRemovalRequest {
    TRequiredAge Age = TRequiredAge::Any;
    // At most this many entries (the folder itself among them) are opened;
    // a larger tree is left.
    std::size_t EntryLimit = 0;
};

// Removes the folder `name` of `parent` with everything inside, as above, and
// returns the number of entries removed (the folder itself among them); 0
// when the tree is left: an entry could not be opened (held, no access), is a
// link that Wine shows only by its path (`path`, UTF-8, the folder's path),
// lies deeper than MaxDepth, or the tree has more entries than allowed or is
// younger than asked.
std::size_t RemoveTreeAllOrNothing(HANDLE parent, const std::wstring& name, const std::string& path,
                                   const TTreeRemovalRequest& request);

}  // namespace launcher
