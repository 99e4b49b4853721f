// Unpacking the setup engine inside the extraction folder.
#pragma once

#include <cstdint>
#include <vector>

#include "launcher/safe_extraction/extraction_folder.h"
#include "launcher/safe_extraction/nt_files.h"

namespace launcher {

struct TUnpackedEngine {
    TEntryInfo Identity;               // of the file written, read from the writer's handle
    std::vector<std::uint8_t> Bytes;   // what was written
};

// Unpacks the folder's Setup.ex_ into a new Setup.exe there, owned by the
// Administrators, both opened relative to the folder. InFileName and
// OutFileName name them in the messages. Raises the decompressor's errors
// (a partly written Setup.exe is removed first), so that a setup engine that
// did not unpack is never started.
TUnpackedEngine UnpackSetupEngine(const TExtractionFolder& folder);

}  // namespace launcher
