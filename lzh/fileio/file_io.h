// The file primitives of the decompression subsystem: the only place where it
// touches the operating system. On Windows they are the Win32 calls with the
// access and share settings of the format's driver; on POSIX they behave the
// same where it matters (an open file cannot be opened a second time by this
// process, and creating over an open input fails instead of emptying it).
// Paths are UTF-8; on Windows they are handed to the system as UTF-16.
// Tests inject read and write faults through file_io_test_access.h.
#pragma once

#include <cstdint>
#include <string>

namespace lzh::fileio {

using TFileHandle = std::intptr_t;
constexpr TFileHandle InvalidHandle = -1;

// Opens an existing file for reading, with no sharing. InvalidHandle on any failure.
TFileHandle FileOpenRead(const std::string& path);
// Creates a file for reading and writing, with no sharing; an existing file is
// emptied and reused; on Windows a link in its place is refused, never followed.
// InvalidHandle on any failure.
TFileHandle FileCreate(const std::string& path);
// Creates a new file for reading and writing, with no sharing; fails when any
// file, folder or link already has the name. InvalidHandle on any failure.
TFileHandle FileCreateNew(const std::string& path);
// Renames the file `from` to `to`, replacing a file there (not one held open,
// which Windows refuses; the same holds here for files this process holds).
// False on any failure, with both names as they were.
bool FileReplace(const std::string& from, const std::string& to);
// True when the path names a folder.
bool IsFolder(const std::string& path);
// Reads up to count bytes: the number read, 0 at the end of the file, -1 on failure.
std::int32_t FileRead(TFileHandle handle, void* buffer, std::int32_t count);
// Writes count bytes: the number written, -1 on failure.
std::int32_t FileWrite(TFileHandle handle, const void* buffer, std::int32_t count);
// Commits written data to the disk; the result is not reported.
void FileFlush(TFileHandle handle);
void FileClose(TFileHandle handle);
// Deletes a file; a failure is not reported.
void FileDelete(const std::string& path);

}  // namespace lzh::fileio
