/*
 * Builds path strings only; the disk is never touched.
 */
#include "launcher/common/paths.h"

namespace launcher {

std::string WithTrailingBackslash(const std::string& path) {
    // A backslash added to an empty path would name the drive's root.
    if (path.empty() || path.back() == '\\') return path;
    return path + '\\';
}

std::string ExtractionFolderName() { return std::string(FolderPrefix) + AppTitle; }

}  // namespace launcher
