// The protection of the extraction folder: owner the Administrators; SYSTEM
// and the Administrators full control, the running user read and execute;
// not inherited from above, inherited by everything created inside.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

namespace launcher {

struct TLocalFree {
    void operator()(void* memory) const { LocalFree(memory); }
};
using TSecurityDescriptor = std::unique_ptr<void, TLocalFree>;

// A self-relative security descriptor with that owner and protected DACL, for
// CreateDirectoryA and SetSecurityInfo. Empty when the running user's SID
// cannot be had or the descriptor cannot be built.
TSecurityDescriptor FolderProtection();

}  // namespace launcher
