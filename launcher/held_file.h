// A file kept from change while it is in use: open with read sharing only, so
// that others may read it and start it, but nobody can write, rename or
// delete it.
#pragma once

#include <string>

#include "launcher/owned_handle.h"

namespace launcher {

class THeldFile {
   public:
    // Opens the file itself, never through a link. Raises EUnsafeExtractionError
    // when it cannot be opened so, or when it is a link.
    explicit THeldFile(const std::string& path);

   private:
    TOwnedHandle File;
};

}  // namespace launcher
