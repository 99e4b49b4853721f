// Writing one resource of the running executable into a file of the extraction folder.
#pragma once

#include <string>

#include "launcher/safe_extraction/extraction_folder.h"

namespace launcher {

// Writes the resource's bytes, straight from the loaded image in one write,
// into a new file `fileName` of the folder, and returns true. The resource is
// found before the file is touched. Raises EResNotFound naming resourceName as
// given, EFCreateError naming the file's full path, or EWriteError; the file
// and the resource are closed and released on every path.
bool ExtractResourceToFile(const std::string& resourceType, const std::string& resourceName,
                           const TExtractionFolder& folder, const std::string& fileName);

}  // namespace launcher
