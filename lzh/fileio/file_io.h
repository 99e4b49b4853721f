// The file primitives of the decompression subsystem: the only place where it
// touches the operating system. On Windows they are the Win32 calls; on POSIX
// they behave the same where it matters. Inputs are opened for shared reading,
// so that any number of decompressions (in this process or others) read one
// file at once. Paths are UTF-8; on Windows they are handed to the system as UTF-16.
// Tests inject read, write, flush and close faults through file_io_test_access.h.
#pragma once

#include <cstdint>
#include <string>

namespace lzh::fileio {

using TFileHandle = std::intptr_t;
constexpr TFileHandle InvalidHandle = -1;

// Opens an existing file for reading; others may read it at the same time, no
// one may write it meanwhile on Windows. InvalidHandle on any failure.
TFileHandle FileOpenRead(const std::string& path);
// Creates a file for reading and writing, with no sharing; an existing file is
// emptied and reused; on Windows a link in its place is refused, never followed.
// InvalidHandle on any failure.
TFileHandle FileCreate(const std::string& path);
// Creates a new file for reading and writing, with no sharing; fails when any
// file, folder or link already has the name. InvalidHandle on any failure.
TFileHandle FileCreateNew(const std::string& path);

// What stands at an output's path, as the file form treats it.
enum class TOutputKind {
    Replaceable,  // nothing, a regular file, a folder or a link (whatever it leads to): a new file is put in its place
    Special       // a device, FIFO or socket (on Windows NUL, CON, a pipe): written into, never replaced
};
// Tells what is at path; for Special the file is opened for writing (without
// following a link, without emptying it) and `handle` holds it, InvalidHandle
// when that open fails (or what is there changed to another kind meanwhile).
// For Replaceable `handle` is InvalidHandle.
TOutputKind OpenSpecialOutput(const std::string& path, TFileHandle& handle);

// True when path names the file that `handle` holds open, a link at path followed.
bool IsSameFile(TFileHandle handle, const std::string& path);
// Renames the file `from` to `to`, replacing a file there. False on any
// failure, with both names as they were.
bool FileReplace(const std::string& from, const std::string& to);
// The size of the regular file that `handle` holds, or -1 when it is not a
// regular file (a device, a FIFO: its size is not known beforehand) or the size cannot be had.
long long RegularFileSize(TFileHandle handle);
// True when the path names a folder.
bool IsFolder(const std::string& path);
// Reads up to count bytes: the number read, 0 at the end of the file, -1 on failure.
std::int32_t FileRead(TFileHandle handle, void* buffer, std::int32_t count);
// Writes count bytes: the number written, -1 on failure.
std::int32_t FileWrite(TFileHandle handle, const void* buffer, std::int32_t count);
// Commits written data to the disk. False when the system reports that it could not.
bool FileFlush(TFileHandle handle);
// Closes the handle, which is gone afterwards in any case. False when the
// system reports a failure (on some file systems the last write's).
bool FileClose(TFileHandle handle);
// Deletes a file; a failure is not reported.
void FileDelete(const std::string& path);

}  // namespace lzh::fileio
