// The base of every run's folder: the Temp folder of the Windows directory.
// Its path comes from the system (GetSystemWindowsDirectoryW), never from
// TMP, TEMP, USERPROFILE, SystemRoot or anything else a user can set, and
// only administrators control it and the folders above it.
#pragma once

#include <string>

#include "launcher/common/owned_handle.h"

namespace launcher {

// <GetSystemWindowsDirectoryW()>\Temp as UTF-8, without a trailing backslash.
// Raises EUnsafeExtractionError when the system does not say.
std::string MachineTempFolderPath();

class TBaseFolder {
   public:
    // Opens MachineTempFolderPath().
    TBaseFolder();
    // Opens the folder at `path` (a drive's path, "X:\…", UTF-8) one name at
    // a time from the drive's root, each relative to the one before and never
    // through a link; refuses a path with a link or junction anywhere, a
    // volume that is not local and fixed or keeps no access control lists,
    // a folder not owned by SYSTEM, the Administrators or TrustedInstaller,
    // and one whose DACL grants anyone else DELETE, FILE_DELETE_CHILD,
    // WRITE_DAC or WRITE_OWNER on it.
    // Raises EUnsafeExtractionError; nothing is created or written.
    explicit TBaseFolder(const std::string& path);

    HANDLE Get() const { return Folder.Get(); }
    // The path as UTF-8, without a trailing backslash.
    const std::string& Path() const { return FolderPath; }

   private:
    std::string FolderPath;
    TOwnedHandle Folder;
};

}  // namespace launcher
