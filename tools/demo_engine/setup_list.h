// The setup engine's list file Setup.lst: INI-style text whose [Files] section
// names each member of the payload with the name it is installed under, one
// "stored name=installed name" a line. Other sections, blank lines and lines
// beginning with ";" are skipped. The list comes from outside, so every
// installed name is checked before anything is written under it.
#pragma once

#include <string>
#include <vector>

namespace engine {

struct TListEntry {
    std::string StoredName;
    std::string InstalledName;
    int Line;             // 1-based line of the list file
    std::string Refusal;  // why the entry may not be installed, or ""
};

struct TSetupList {
    std::vector<TListEntry> Entries;  // in the list's order
    std::vector<std::string> Faults;  // lines of [Files] that are no entry, each with its line number
};

// Reads the list file's text. An entry is refused when its installed name is
// no plain file name (see FileNameFault) or is an earlier entry's too; a stored
// name listed a second time is a fault of its line.
TSetupList ParseSetupList(const std::string& text);

}  // namespace engine
