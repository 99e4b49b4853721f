// Whether a name from outside (a list file) may be used as the name of a file
// in a given folder on Windows: one plain name, nothing that reaches another
// folder, a drive, a stream or a device.
#pragma once

#include <string>

namespace engine {

// Why name cannot be a file name in a folder, or "" when it can. Checks the
// bytes of an ASCII-compatible text (UTF-8 or Windows-1252).
std::string FileNameFault(const std::string& name);

// Compares two names as Windows compares ASCII letters: without regard to case.
bool SameFileName(const std::string& a, const std::string& b);

}  // namespace engine
