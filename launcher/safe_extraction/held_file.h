// A file kept from change while it is started: open with read sharing only,
// so that others may read it and start it, but nobody can write, rename or
// delete it.
#pragma once

#include <string>

#include "launcher/common/owned_handle.h"
#include "launcher/safe_extraction/extraction_folder.h"
#include "launcher/safe_extraction/nt_files.h"

namespace launcher {

class THeldFile {
   public:
    // Opens the file inside the folder, never through a link, and proves it is
    // the very file that was written (`written`, read from the writer's
    // handle). Raises EUnsafeExtractionError otherwise.
    THeldFile(const TExtractionFolder& folder, const std::string& fileName, const TEntryInfo& written);

   private:
    TOwnedHandle File;
};

}  // namespace launcher
