// Removing what an earlier run left in a folder that this run moved aside, so
// that old payloads do not pile up in the user's temporary folder.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "launcher/safe_extraction/extraction_folder.h"

namespace launcher {

// A file this run wrote: its name and its bytes.
struct TWrittenFile {
    std::string Name;
    const void* Data;
    std::size_t Size;
};

// In the folder moved aside, removes each file that bears the name of a file
// this run wrote and holds exactly the same bytes, then the folder itself when
// that left it empty; a link moved aside goes as a link. Everything else
// stays: folders inside, other files, anything that cannot be proven to be an
// ordinary file of an earlier run (Wine shows a Unix link to a file as the
// file, and removing it would remove what it names, so equal bytes are the
// proof). Reports nothing: what cannot be removed stays.
void CleanUpMovedAside(const TExtractionFolder& folder, const std::vector<TWrittenFile>& written) noexcept;

}  // namespace launcher
