// Installing the payload's LZH members: each member of the folder that the
// list names is unpacked through the library's C interface into the install
// folder, under its installed name, several members at once.
#pragma once

#include <string>
#include <vector>

#include "setup_list.h"

namespace engine {

// A file of the folder as found there.
struct TFoundFile {
    std::string Name;  // UTF-8
    unsigned long long Size;
};

// What became of one member, or of one entry of the list.
struct TInstallOutcome {
    std::string StoredName;     // UTF-8
    std::string InstalledName;  // UTF-8; "" for a member that the list does not name
    bool HasStoredSize;         // the member was found in the folder
    unsigned long long StoredSize;
    bool Installed;
    unsigned long long InstalledSize;
    std::string Verdict;  // "OK", the library's message, or why nothing was unpacked
};

// The files (not folders) of folder, in the order the file system gives them.
std::vector<TFoundFile> FilesOf(const std::string& folder);

// Unpacks the members of folder that list names into installFolder, which is
// created if missing (it must be a folder of its own, not a link). The members
// of `found` whose names end in "_" and that neither list names nor equal
// skippedName are reported as not listed. Outcomes in the list's order, then the unlisted ones.
std::vector<TInstallOutcome> InstallMembers(const std::string& folder, const std::vector<TFoundFile>& found,
                                            const TSetupList& list, const std::string& installFolder,
                                            const std::string& skippedName);

}  // namespace engine
