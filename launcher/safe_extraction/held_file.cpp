#include "launcher/safe_extraction/held_file.h"

#include "launcher/safe_extraction/safety_error.h"

namespace launcher {

namespace {

std::string NotHeldMessage(const std::string& path, DWORD error) {
    return "Die Datei " + path + " l\u00e4sst sich nicht gegen \u00c4nderungen sperren: Fehler " +
           std::to_string(error) + ".";
}

}  // namespace

// Read access only: starting a program opens its file for reading and
// executing without write sharing, so a handle with write access would make
// the start fail.
THeldFile::THeldFile(const TExtractionFolder& folder, const std::string& fileName, const TEntryInfo& written)
    : File(folder.OpenFile(fileName, GENERIC_READ, FILE_SHARE_READ)) {
    if (!File.IsValid()) throw EUnsafeExtractionError(NotHeldMessage(folder.PathOf(fileName), GetLastError()));
    TEntryInfo opened;
    if (!QueryEntry(File.Get(), opened)) throw EUnsafeExtractionError(NotHeldMessage(folder.PathOf(fileName), GetLastError()));
    if (!IsSameEntry(opened, written))
        throw EUnsafeExtractionError(NotHeldMessage(folder.PathOf(fileName), ERROR_FILE_INVALID));
}

}  // namespace launcher
