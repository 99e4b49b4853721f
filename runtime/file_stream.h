// A file opened in create mode for writing.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace runtime {

// The text of EFCreateError for a file that cannot be created.
std::string CreateErrorMessage(const std::string& fileName);

class TFileStream {
   public:
    // Creates the file anew for reading and writing with no sharing: while it
    // is open no other opener may read, write or delete it. An existing file or
    // link of that name is removed first (never what a link points to); one
    // that cannot be removed (held open, read-only) stays as it was, and so
    // does a folder. Raises EFCreateError naming fileName.
    explicit TFileStream(const std::string& fileName);
    ~TFileStream() { CloseHandle(Handle); }
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    // Writes all size bytes in one call; raises EWriteError when the call fails
    // or writes fewer.
    void WriteBuffer(const void* data, std::size_t size);

   private:
    HANDLE Handle = INVALID_HANDLE_VALUE;
};

}  // namespace runtime
