/*
 * Copies an embedded resource to disk by streaming it into a file the extraction folder creates.
 */
#include "launcher/extraction.h"

#include <windows.h>

#include "runtime/file_stream.h"
#include "runtime/resource_stream.h"

namespace launcher {

bool ExtractResourceToFile(const std::string& resourceType, const std::string& resourceName,
                           const TExtractionFolder& folder, const std::string& fileName) {
    // Opened first, so a missing resource leaves no empty file behind.
    const runtime::TResourceStream resource(GetModuleHandleW(nullptr), resourceName, resourceType);
    // Without Release, the temporary owner would close the handle at the end of this statement,
    // before the write.
    runtime::TFileStream target(folder.CreateFile(fileName).Release());
    resource.SaveToStream(target);
    return true;
}

}  // namespace launcher
