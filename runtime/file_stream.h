// A file opened in create mode for writing.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace runtime {

class TFileStream {
   public:
    // Creates the file, or empties and reuses an existing one, for reading and
    // writing with no sharing: while it is open no other opener may read, write
    // or delete it. Raises EFCreateError naming fileName.
    explicit TFileStream(const std::string& fileName);
    ~TFileStream() { CloseHandle(Handle); }
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    // Writes all size bytes in one call; raises EWriteError when the call fails
    // or writes fewer.
    void WriteBuffer(const void* data, std::size_t size);

   private:
    HANDLE Handle;
};

}  // namespace runtime
