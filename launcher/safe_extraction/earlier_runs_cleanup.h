// Removing the folders that earlier runs of this program left in the machine's
// temporary folder: nobody unelevated can remove them (they are protected), so
// each run removes those of earlier runs that nothing uses any more.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "launcher/safe_extraction/base_folder.h"
#include "launcher/safe_extraction/extraction_folder.h"

namespace launcher {

// Fixed bounds on the work, so that a base filled by others can neither stall
// nor exhaust a run. The names in the base are listed whole (a name costs
// little), so other names of the prefix use up nothing; of the run folders'
// pattern, entries that are no folder of this program's form cost one open
// each and count only towards the first bound.
constexpr std::size_t MaxCandidatesPerRun = 65536;  // entries of the run folders' pattern opened
constexpr std::size_t MaxFoldersPerRun = 16;        // day-old trees of this program's form walked
constexpr std::size_t MaxEntriesPerRun = 20000;     // entries removed, and opened in one tree

// Removes each whole tree in `base` whose name has the run folders' pattern,
// that is a folder (not a link) whose owner and DACL have exactly the form of
// this run's own folder (`own`, read back) for whichever user, whose newest
// entry is older than a day (a run cut short may still be continued from),
// and of which nothing is in use: all or nothing, by handle and never through
// a link (a link inside goes as a link). Nothing else in the base is touched;
// what cannot be removed stays. Reports nothing.
void CleanUpEarlierRuns(const TBaseFolder& base, const TExtractionFolder& own) noexcept;

// Removes the run's own folder once its engine and everything the engine
// started have ended: `own` is released (its handles closed), and the tree
// goes as an earlier run's would, all or nothing and by handle, whatever its
// age. Nobody unelevated can rename or replace the protected folder in
// between. What cannot be removed stays, for a later run. Reports nothing.
void RemoveFinishedRun(const TBaseFolder& base, TExtractionFolder& own) noexcept;

}  // namespace launcher
