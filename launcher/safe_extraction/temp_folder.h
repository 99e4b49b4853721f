// The user's temporary folder, which the user chooses (TMP and TEMP come from
// the user's own registry): taken by handle and checked before anything is
// created in it.
#pragma once

#include <string>

#include "launcher/owned_handle.h"
#include "runtime/exception.h"

namespace launcher {

// The temporary folder cannot be had, or its path does not fit the launcher's buffer.
RUNTIME_DECLARE_EXCEPTION(ETempFolderError, runtime::Exception);

// The user's temporary folder from GetTempPathW, as UTF-8, ending in "\".
// Raises ETempFolderError when the call fails or the path is longer than 254 characters.
std::string GetTempFolder();

class TTempFolder {
   public:
    // Refuses a network path or drive before anything is opened there (an open
    // would already talk to the server), opens the folder, and refuses a volume
    // that is remote or keeps no access control lists. Missing folders of the
    // path are created, each inside the handle of the one before it, with the
    // protection of the extraction folder: never with the default security a
    // user-chosen place would give them. Raises EUnsafeExtractionError.
    explicit TTempFolder(const std::string& path);

    HANDLE Get() const { return Folder.Get(); }
    // The path, ending in "\", as UTF-8.
    const std::string& Path() const { return FolderPath; }

   private:
    std::string FolderPath;
    TOwnedHandle Folder;
};

}  // namespace launcher
