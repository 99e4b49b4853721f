// The security given to what the elevated run creates. Nothing depends on the
// token's default owner, which policy may make the (unelevated) user.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

namespace launcher {

struct TLocalFree {
    void operator()(void* memory) const { LocalFree(memory); }
};
using TSecurityDescriptor = std::unique_ptr<void, TLocalFree>;

// The SID of the process token's user, as a string: the same account elevated
// or not. Raises EUnsafeExtractionError when the token cannot be read.
std::wstring RunningUserSid();

// For the folder of a run and the extraction folder inside it:
// owner the Administrators; a protected DACL (nothing inherited from above)
// giving SYSTEM and the Administrators full control and the running user read
// and execute, every entry inherited by what is created inside; and OWNER
// RIGHTS read and execute, so that owning a file inside grants no right to
// change its DACL. Raises EUnsafeExtractionError when it cannot be built.
TSecurityDescriptor ProtectedFolderDescriptor();

// For each file the run creates: owner the Administrators, the DACL inherited
// from the folder.
TSecurityDescriptor AdministratorsOwnedFileDescriptor();

}  // namespace launcher
