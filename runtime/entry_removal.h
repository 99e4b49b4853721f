// Removing a directory entry itself: a link (junction, symbolic link, mount
// point) is removed as a link, never what it points to.
#pragma once

#include <string>

namespace runtime {

enum class TRemoval {
    NothingThere,  // no entry of that name
    Removed,
    NotRemoved,  // an entry stays: held open, read-only, access denied, or not of the kind asked for
};

// Removes the entry at path when it is a link, and leaves anything else.
TRemoval RemoveLink(const std::string& path);

// Removes the entry at path when it is a link or a file; a real folder stays.
TRemoval RemoveFileOrLink(const std::string& path);

}  // namespace runtime
