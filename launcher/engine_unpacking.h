// Unpacking the setup engine inside the extraction folder.
#pragma once

#include "launcher/safe_extraction/extraction_folder.h"
#include "launcher/safe_extraction/nt_files.h"

namespace launcher {

// Unpacks the folder's Setup.ex_ into a new Setup.exe there, owned by the
// Administrators, both opened relative to the folder, and returns what
// identifies the file written, read from the writer's handle. InFileName and
// OutFileName name them in the messages. Raises the decompressor's errors
// (a partly written Setup.exe is removed first), so that a setup engine that
// did not unpack is never started; EEngineStartError when another program
// holds Setup.ex_ open without sharing it for reading.
TEntryInfo UnpackSetupEngine(const TExtractionFolder& folder);

}  // namespace launcher
