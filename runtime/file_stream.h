// A file created for writing, written in whole blocks.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace runtime {

// The text of EFCreateError for a file that cannot be created.
std::string CreateErrorMessage(const std::string& fileName);

class TFileStream {
   public:
    // Takes over the handle of a file just created for writing; closes it when it goes.
    explicit TFileStream(HANDLE created) : Handle(created) {}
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
