// The names the tool gives its outputs. Paths are UTF-8.
#pragma once

#include <string>

namespace lzhtool {

// The naming rule of compressed payload files: the last character becomes "_"
// (a whole character: all the bytes of its UTF-8 sequence).
std::string PackedNameFor(const std::string& in);

// The path `relative` (a file's name, or its place in a folder) below `folder`.
std::string NameBelow(const std::string& folder, const std::string& relative);

// A key equal for two paths that name the same file, existing or not: the
// absolute path with links resolved as far as it exists, and on Windows with
// letters of either case alike.
std::string SameFileKey(const std::string& path);

}  // namespace lzhtool
