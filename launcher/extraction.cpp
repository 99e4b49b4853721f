#include "launcher/extraction.h"

#include <windows.h>

#include "runtime/file_stream.h"
#include "runtime/resource_stream.h"

namespace launcher {

bool ExtractResourceToFile(const std::string& resourceType, const std::string& resourceName,
                           const std::string& filePath) {
    const runtime::TResourceStream resource(GetModuleHandleA(nullptr), resourceName, resourceType);
    runtime::TFileStream target(filePath);
    resource.SaveToStream(target);
    return true;
}

}  // namespace launcher
