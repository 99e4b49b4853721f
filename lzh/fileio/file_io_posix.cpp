#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <utility>

#include "lzh/fileio/file_io.h"
#include "lzh/fileio/file_io_test_access.h"

namespace lzh::fileio {

namespace {

// Files this process holds open, by identity. Windows opens them with share
// mode 0, so no second open of the same file succeeds while one is open; the
// same holds here for this process, whatever path or link names the file.
// Like the system's own table on Windows, the table is the process's, shared
// by every thread, and guarded.
using TFileId = std::pair<dev_t, ino_t>;
std::mutex OpenFilesLock;
std::map<TFileId, int> OpenFiles;  // identity -> descriptor

bool IdentityOf(int fd, TFileId& id) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

// Claims the file for this descriptor, or closes it when the file is already open.
TFileHandle Claim(int fd) {
    TFileId id;
    const std::lock_guard<std::mutex> lock(OpenFilesLock);
    if (!IdentityOf(fd, id) || OpenFiles.count(id) != 0) {
        close(fd);
        return InvalidHandle;
    }
    OpenFiles.emplace(id, fd);
    return fd;
}

int AsFd(TFileHandle handle) { return static_cast<int>(handle); }

}  // namespace

TFileHandle FileOpenRead(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return fd < 0 ? InvalidHandle : Claim(fd);
}

TFileHandle FileCreate(const std::string& path) {
    // Opened without truncation first: an open file must not be emptied.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return InvalidHandle;
    const TFileHandle handle = Claim(fd);
    if (handle == InvalidHandle) return InvalidHandle;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
        FileClose(handle);
        return InvalidHandle;
    }
    return handle;
}

TFileHandle FileCreateNew(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return fd < 0 ? InvalidHandle : Claim(fd);
}

bool FileReplace(const std::string& from, const std::string& to) {
    struct stat st {};
    if (stat(to.c_str(), &st) == 0) {
        const std::lock_guard<std::mutex> lock(OpenFilesLock);
        if (OpenFiles.count({st.st_dev, st.st_ino}) != 0) return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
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

void FileFlush(TFileHandle handle) { fsync(AsFd(handle)); }

void FileClose(TFileHandle handle) {
    const int fd = AsFd(handle);
    const std::lock_guard<std::mutex> lock(OpenFilesLock);
    for (auto it = OpenFiles.begin(); it != OpenFiles.end(); ++it) {
        if (it->second == fd) {
            OpenFiles.erase(it);
            break;
        }
    }
    close(fd);
}

void FileDelete(const std::string& path) { unlink(path.c_str()); }

}  // namespace lzh::fileio
