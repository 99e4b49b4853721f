#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "lzh/fileio/file_io.h"
#include "lzh/fileio/file_io_test_access.h"

namespace lzh::fileio {

namespace {

int AsFd(TFileHandle handle) { return static_cast<int>(handle); }

TFileHandle FromFd(int fd) { return fd < 0 ? InvalidHandle : fd; }

bool IsSpecial(mode_t mode) { return !S_ISREG(mode) && !S_ISDIR(mode) && !S_ISLNK(mode); }

}  // namespace

TFileHandle FileOpenRead(const std::string& path) { return FromFd(open(path.c_str(), O_RDONLY | O_CLOEXEC)); }

TFileHandle FileCreate(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return InvalidHandle;
    struct stat st {};
    if (fstat(fd, &st) != 0 || (S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0)) {
        close(fd);
        return InvalidHandle;
    }
    return fd;
}

TFileHandle FileCreateNew(const std::string& path) {
    return FromFd(open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
}

TOutputKind OpenSpecialOutput(const std::string& path, TFileHandle& handle) {
    handle = InvalidHandle;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !IsSpecial(st.st_mode)) return TOutputKind::Replaceable;
    // No O_TRUNC and no O_CREAT: whatever is at the path now is only written
    // into; a FIFO's open waits for its reader, as every writer's does.
    const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return TOutputKind::Special;
    // Replaced by a regular file since the look: that file is not ours to write into.
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !IsSpecial(opened.st_mode)) {
        close(fd);
        return TOutputKind::Special;
    }
    handle = fd;
    return TOutputKind::Special;
}

bool IsSameFile(TFileHandle handle, const std::string& path) {
    struct stat held {}, named {};
    return fstat(AsFd(handle), &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

bool FileReplace(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

long long RegularFileSize(TFileHandle handle) {
    struct stat st {};
    return fstat(AsFd(handle), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<long long>(st.st_size) : -1;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::int32_t FileRead(TFileHandle handle, void* buffer, std::int32_t count) {
    count = testaccess::AllowedCount(testaccess::TCall::Read, count);
    if (count < 0) return -1;
    ssize_t got;
    do got = read(AsFd(handle), buffer, static_cast<std::size_t>(count));
    while (got < 0 && errno == EINTR);
    return got < 0 ? -1 : static_cast<std::int32_t>(got);
}

std::int32_t FileWrite(TFileHandle handle, const void* buffer, std::int32_t count) {
    count = testaccess::AllowedCount(testaccess::TCall::Write, count);
    if (count < 0) return -1;
    // Like WriteFile, keep writing until all is written or the file refuses more.
    const auto* bytes = static_cast<const char*>(buffer);
    std::int32_t done = 0;
    while (done < count) {
        const ssize_t put = write(AsFd(handle), bytes + done, static_cast<std::size_t>(count - done));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return done == 0 ? -1 : done;
        if (put == 0) break;
        done += static_cast<std::int32_t>(put);
    }
    return done;
}

bool FileFlush(TFileHandle handle) {
    if (testaccess::Fails(testaccess::TCall::Flush)) return false;
    int result;
    do result = fsync(AsFd(handle));
    while (result != 0 && errno == EINTR);
    return result == 0;
}

// On Linux the descriptor is gone after close whatever it returns, so it is
// never closed twice; EINTR too counts as a failure, since the data's fate is unknown.
bool FileClose(TFileHandle handle) {
    const bool fault = testaccess::Fails(testaccess::TCall::Close);
    return close(AsFd(handle)) == 0 && !fault;
}

void FileDelete(const std::string& path) { unlink(path.c_str()); }

}  // namespace lzh::fileio
