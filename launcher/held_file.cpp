#include "launcher/held_file.h"

#include "launcher/safety_error.h"

namespace launcher {

namespace {

// Fixed text (Windows-1252), like the launcher's other own failures.
std::string NotHeldMessage(const std::string& path, DWORD error) {
    return "Die Datei " + path + " l\xE4sst sich nicht gegen \xC4nderungen sperren: Fehler " + std::to_string(error) +
           ".";
}

}  // namespace

// Read access only: starting a program opens its file for reading and
// executing without write sharing, so a handle with write access would make
// the start fail.
THeldFile::THeldFile(const std::string& path)
    : File(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)) {
    if (!File.IsValid()) throw EUnsafeExtractionError(NotHeldMessage(path, GetLastError()));
    BY_HANDLE_FILE_INFORMATION opened = {};
    if (!GetFileInformationByHandle(File.Get(), &opened))
        throw EUnsafeExtractionError(NotHeldMessage(path, GetLastError()));
    if ((opened.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0)
        throw EUnsafeExtractionError(NotHeldMessage(path, ERROR_CANT_ACCESS_FILE));
}

}  // namespace launcher
