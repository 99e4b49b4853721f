// Writing one resource of the running executable into a file.
#pragma once

#include <string>

namespace launcher {

// Writes the resource's bytes, straight from the loaded image in one write,
// into filePath (created, or emptied and reused), and returns true. The
// resource is found before the file is touched. Raises EResNotFound naming
// resourceName as given, EFCreateError naming filePath, or EWriteError; the
// file and the resource are closed and released on every path.
bool ExtractResourceToFile(const std::string& resourceType, const std::string& resourceName,
                           const std::string& filePath);

}  // namespace launcher
