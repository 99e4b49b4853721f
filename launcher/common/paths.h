// The names that make up the extraction folder and its files.
#pragma once

#include <string>

namespace launcher {

// The application's title, also the suffix of the extraction folder's name.
constexpr const char* AppTitle = "Setup_Brivante12_Win64";
// Put between the temporary folder's path and AppTitle.
constexpr const char* FolderPrefix = "Inst-";

// The path with one "\" at its end; an empty path stays empty.
std::string WithTrailingBackslash(const std::string& path);

// The extraction folder's own name: FolderPrefix and AppTitle.
std::string ExtractionFolderName();

}  // namespace launcher
