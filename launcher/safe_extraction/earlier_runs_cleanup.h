// Removing the folders that earlier runs of this program left in the machine's
// temporary folder: once the setup engine that held one has ended, nobody
// unelevated can remove it (it is protected), so each run removes those before it.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "launcher/safe_extraction/base_folder.h"
#include "launcher/safe_extraction/extraction_folder.h"

namespace launcher {

// Fixed bounds, so that a base filled by others can neither stall nor exhaust a run.
constexpr std::size_t MaxCandidatesPerRun = 64;   // names of the run folders' pattern looked at
constexpr std::size_t MaxFoldersPerRun = 16;      // earlier runs' trees removed
constexpr std::size_t MaxEntriesPerRun = 20000;   // entries inside them looked at, removed or not
constexpr std::size_t MaxDepth = 32;              // folders inside folders

// Removes, by handle and never through a link (a link inside goes as a link),
// each whole tree in `base` whose name has the run folders' pattern, that is a
// folder (not a link) whose owner and DACL have exactly the form of this run's
// own folder (`own`, read back) for whichever user, and that nothing holds
// (a setup engine that still runs holds its folders): a held one is left for a
// later run. Nothing else in the base is touched; what cannot be removed
// stays. Reports nothing.
void CleanUpEarlierRuns(const TBaseFolder& base, const TExtractionFolder& own) noexcept;

}  // namespace launcher

namespace launcher {

// Removes the run's own folder, whose handle (opened with DELETE, held
// without delete sharing) is `runFolder`, with everything inside, by handle
// and never through a link, within the same bounds; what cannot be removed
// stays, for a later run. `path` (UTF-8) names it. Reports nothing.
void RemoveFinishedRunFolder(HANDLE runFolder, const std::string& path) noexcept;

}  // namespace launcher
