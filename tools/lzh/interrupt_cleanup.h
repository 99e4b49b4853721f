// Removing this process's named temporary files when a signal ends it.
//
// On POSIX systems SIGINT, SIGTERM, SIGHUP and SIGPIPE remove every registered
// name and then end the process by the same signal with its default action, so
// the caller sees the usual status (128 + N in a shell). On Windows the console's
// Ctrl-C, Ctrl-Break and close events remove them before the default handler ends
// the process. Unnamed temporary files need none of this: the system drops them
// with the process.
#pragma once

#include <cstddef>
#include <string>

namespace lzhtool {

// Installs the handlers; called once, before any other thread starts.
void InstallInterruptCleanup();

// A temporary file's name, registered for removal while the object lives. The
// name is registered before the file is created, so no moment exists in which the
// file is there and a signal would leave it. Destroying the object only forgets
// the name; removing or renaming the file is the owner's job.
class TTemporaryName {
   public:
    explicit TTemporaryName(const std::string& path);
    ~TTemporaryName();
    TTemporaryName(const TTemporaryName&) = delete;
    TTemporaryName& operator=(const TTemporaryName&) = delete;

   private:
    std::size_t Slot;
};

}  // namespace lzhtool
