// The extraction folder made safe for an elevated run: a real folder, not a
// link, that only SYSTEM and the Administrators can change, held open so that
// nobody can rename, remove or replace it while the run lasts.
#pragma once

#include <string>

#include "launcher/owned_handle.h"

namespace launcher {

class TSecuredFolder {
   public:
    // Removes a link in place of the folder (never what it points to), creates
    // the folder with its protection or gives an existing one the same owner
    // and protection, and holds it open. A folder that cannot be had (a file
    // in the way, a missing drive) leaves the object without a folder, so the
    // first file of the run fails to be created. Raises EUnsafeExtractionError
    // when a folder is there but cannot be made safe.
    explicit TSecuredFolder(const std::string& path);

    bool IsHeld() const { return Folder.IsValid(); }

   private:
    TOwnedHandle Folder;
};

}  // namespace launcher
