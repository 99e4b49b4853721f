/*
 * Walks the text once, line by line, and sorts the lines of the wanted section into entries and
 * faults. A fault yields no entry, while a refused entry stays in the list with its reason, so
 * that the caller can still report it. Duplicates are found by comparing with the entries kept so
 * far, so the first occurrence wins.
 */
#include "setup_list.h"

#include <algorithm>
#include <utility>

#include "file_name_check.h"

namespace engine {

namespace {

constexpr const char* FilesSection = "Files";

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

TSetupList ParseSetupList(const std::string& text) {
    TSetupList list;
    bool inFiles = false;
    int lineNumber = 0;
    // A last line without a line feed ends at text.size(); start then passes the end and the loop
    // stops.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line = Trimmed(line);
        if (line.empty() || line.front() == ';') continue;
        // A lone "[" fails the second test, so the line has at least two characters and size() - 2
        // cannot wrap. A repeated section header switches reading on again.
        if (line.front() == '[' && line.back() == ']') {
            inFiles = SameFileName(Trimmed(line.substr(1, line.size() - 2)), FilesSection);
            continue;
        }
        if (!inFiles) continue;
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            list.Faults.push_back(where + "no \"=\" between a stored and an installed name");
            continue;
        }
        // Splits at the first "=", so "a=b=c" gives the installed name "b=c". An empty installed
        // name is no fault here; FileNameFault refuses it below.
        TListEntry entry{Trimmed(line.substr(0, equals)), Trimmed(line.substr(equals + 1)), lineNumber, ""};
        if (entry.StoredName.empty()) {
            list.Faults.push_back(where + "no stored name before the \"=\"");
            continue;
        }
        const auto earlier = [&](auto sameField) {
            return std::any_of(list.Entries.begin(), list.Entries.end(), sameField);
        };
        // Refused entries count as earlier ones too, so a stored name cannot come back with
        // another installed name.
        if (earlier([&](const TListEntry& e) { return SameFileName(e.StoredName, entry.StoredName); })) {
            list.Faults.push_back(where + entry.StoredName + " is listed a second time");
            continue;
        }
        entry.Refusal = FileNameFault(entry.InstalledName);
        // Two members under one name would be written at once and one would be lost.
        if (entry.Refusal.empty() &&
            earlier([&](const TListEntry& e) { return SameFileName(e.InstalledName, entry.InstalledName); }))
            entry.Refusal = "an earlier member is installed under this name";
        list.Entries.push_back(std::move(entry));
    }
    return list;
}

}  // namespace engine
