#include "launcher/folders.h"

#include <windows.h>

#include <string>

namespace launcher {

namespace {

// GetTempPathA is given 255 characters of room: a path of 254 and its zero byte.
constexpr DWORD TempPathCapacity = 255;
constexpr DWORD MaxTempPathLength = TempPathCapacity - 1;

// Shorter paths are drives or roots, which always exist or cannot be made.
constexpr std::size_t MinFolderPathLength = 3;

// Fixed texts (Windows-1252): these failures are the launcher's, not the class library's.
std::string TempPathFailedMessage(DWORD error) {
    return "Der tempor\xE4re Ordner ist nicht bekannt: GetTempPathA meldet Fehler " + std::to_string(error) + ".";
}
std::string TempPathTooLongMessage(DWORD needed) {
    return "Der Pfad des tempor\xE4ren Ordners ist zu lang: " + std::to_string(needed - 1) +
           " Zeichen, h\xF6"
           "chstens " +
           std::to_string(MaxTempPathLength) + " sind m\xF6glich.";
}

bool FolderExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The path up to and including its last ":" or "\"; empty when it has neither.
std::string ParentOf(const std::string& path) {
    const std::size_t separator = path.find_last_of(":\\");
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

}  // namespace

std::string GetTempFolder() {
    char buffer[TempPathCapacity + 1] = {};
    const DWORD length = GetTempPathA(TempPathCapacity, buffer);
    if (length == 0) throw ETempFolderError(TempPathFailedMessage(GetLastError()));
    // When the path does not fit, the result is the room it needs, zero byte included.
    if (length > MaxTempPathLength) throw ETempFolderError(TempPathTooLongMessage(length));
    return std::string(buffer, length);
}

void ForceFolder(std::string path) {
    if (!path.empty() && path.back() == '\\') path.pop_back();
    if (path.size() < MinFolderPathLength || FolderExists(path)) return;
    ForceFolder(ParentOf(path));
    // The result is not looked at: a folder that is not there makes the first file create fail.
    CreateDirectoryA(path.c_str(), nullptr);
}

}  // namespace launcher
