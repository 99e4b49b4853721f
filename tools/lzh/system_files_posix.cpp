// The tool's files on POSIX systems. New outputs are unnamed temporary files
// (Linux O_TMPFILE) in the target's folder, linked into place once complete, so a
// run that is killed outright leaves nothing with a name; where the system has
// none, a short named temporary that the interrupt clean-up removes.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "interrupt_cleanup.h"
#include "system_files.h"

namespace lzhtool {

namespace {

mode_t CreationMask = 022;

// Both forms of strerror_r: the XSI one returns a status, the GNU one the text.
[[maybe_unused]] const char* ChosenText(int status, const char* buffer) { return status == 0 ? buffer : "unknown error"; }
[[maybe_unused]] const char* ChosenText(const char* text, const char*) { return text; }

[[noreturn]] void Fail(const std::string& name, int error) { throw EFileError(name + ": " + SystemReason(error)); }

// The null device's number: a character device with it discards what is written, under any name.
bool IsNullDevice(const struct stat& status) {
    static const std::optional<dev_t> null = []() -> std::optional<dev_t> {
        struct stat device {};
        if (stat("/dev/null", &device) != 0 || !S_ISCHR(device.st_mode)) return std::nullopt;
        return device.st_rdev;
    }();
    return S_ISCHR(status.st_mode) && null && status.st_rdev == *null;
}

TFileFacts FactsOf(const struct stat& status) {
    TFileFacts facts;
    facts.Regular = S_ISREG(status.st_mode);
    facts.NullDevice = IsNullDevice(status);
    facts.Directory = S_ISDIR(status.st_mode);
    facts.Size = facts.Regular ? static_cast<std::uint64_t>(status.st_size) : 0;
    facts.Identity = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
    facts.Mode = status.st_mode & 07777;
    facts.Owner = status.st_uid;
    facts.Group = status.st_gid;
    facts.Accessed = {status.st_atim.tv_sec, status.st_atim.tv_nsec};
    facts.Modified = {status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
    return facts;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A temporary name in `folder` that no output of this tool ever has and that
// stays short for any target: a few bytes of the target's name (for whoever
// finds one left by a run that was killed), the process and a counter.
std::string TemporaryNameIn(const std::string& folder, const std::string& target) {
    static std::atomic<unsigned> created{0};
    const std::size_t slash = target.rfind('/');
    std::string hint = target.substr(slash == std::string::npos ? 0 : slash + 1, 16);
    while (!hint.empty() && (static_cast<unsigned char>(hint.back()) & 0x80) != 0) hint.pop_back();  // whole characters
    return folder + "/." + hint + ".lzh-" + std::to_string(getpid()) + "-" + std::to_string(++created) + ".tmp";
}

void WriteAll(int descriptor, const void* bytes, std::size_t count, const std::string& name) {
    const auto* next = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t written = write(descriptor, next, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            Fail(name, errno);
        }
        next += written;
        count -= static_cast<std::size_t>(written);
    }
}

void CopyFacts(int descriptor, const TFileFacts& source) {
    // A file system without owners, modes or times (FAT) refuses these; the data is what counts.
    if (source.Regular) {
        // Only root may give a file away (EPERM otherwise); a member of the
        // input's group may still give it that group. Before the mode, since a
        // change of owner clears the set-user-ID and set-group-ID bits.
        if (fchown(descriptor, source.Owner, source.Group) != 0 && errno == EPERM)
            static_cast<void>(fchown(descriptor, static_cast<uid_t>(-1), source.Group));
        fchmod(descriptor, static_cast<mode_t>(source.Mode));
        const struct timespec times[2] = {
            {static_cast<time_t>(source.Accessed.Seconds), static_cast<long>(source.Accessed.Nanoseconds)},
            {static_cast<time_t>(source.Modified.Seconds), static_cast<long>(source.Modified.Nanoseconds)}};
        futimens(descriptor, times);
    } else {
        fchmod(descriptor, 0666 & ~CreationMask);
    }
}

std::string DescriptorPath(int descriptor) { return "/proc/self/fd/" + std::to_string(descriptor); }

// Puts `from` in place of `to` without replacing a file already there.
// Returns false when `to` exists.
bool RenameWithoutReplacing(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS) Fail(to, errno);
    // A file system without the flag: a check and a rename, the best it allows.
    struct stat status {};
    if (lstat(to.c_str(), &status) == 0) return false;
    if (rename(from.c_str(), to.c_str()) != 0) Fail(to, errno);
    return true;
}

}  // namespace

struct TOutputFile::TTemporary {
    std::string Folder;
    std::optional<TTemporaryName> Name;  // a named temporary file
    std::string Path;
};

std::string SystemReason(int error) {
    char buffer[256] = "";
    return ChosenText(strerror_r(error, buffer, sizeof buffer), buffer);
}

void PrepareFileAccess() {
    CreationMask = umask(0);
    umask(CreationMask);
    InstallInterruptCleanup();
}

bool FindFile(const std::string& path, TFileFacts& facts) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) return false;
        Fail(path, errno);
    }
    facts = FactsOf(status);
    facts.Terminal = false;
    return true;
}

bool FlushStandardOutput(std::string& reason) {
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    reason = errno != 0 ? SystemReason(errno) : "write error";
    return false;
}

bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) != 0; }

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) != 0; }

void RemoveInput(const std::string& path) {
    if (unlink(path.c_str()) != 0) throw EFileError(path + ": not removed: " + SystemReason(errno));
}

TInputFile::TInputFile(const std::string& path, TInputRule rule)
    : DisplayName(path == StandardStreamName ? "stdin" : path), Descriptor(STDIN_FILENO), Owned(false) {
    const bool regularOnly = rule == TInputRule::RegularOnly && path != StandardStreamName;
    if (path != StandardStreamName) {
        // Without a writer, opening a FIFO waits for one; O_NONBLOCK returns at once so that it can be passed over.
        const int flags = regularOnly ? O_NOFOLLOW | O_NONBLOCK : 0;
        const int descriptor = open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | flags);
        if (descriptor < 0) {
            if (regularOnly && errno == ELOOP)
                throw EInputSkipped(path + ": is a symbolic link; skipped (use --force to follow it)");
            Fail(path, errno);
        }
        Descriptor = descriptor;
        Owned = true;
    }
    struct stat status {};
    if (fstat(static_cast<int>(Descriptor), &status) != 0) {
        const int error = errno;
        if (Owned) close(static_cast<int>(Descriptor));
        Fail(DisplayName, error);
    }
    OpenedFacts = FactsOf(status);
    OpenedFacts.Terminal = isatty(static_cast<int>(Descriptor)) != 0;
    if (OpenedFacts.Directory) {
        if (Owned) close(static_cast<int>(Descriptor));
        Fail(DisplayName, EISDIR);
    }
    if (regularOnly) {
        if (!OpenedFacts.Regular) {
            close(static_cast<int>(Descriptor));
            throw EInputSkipped(path + ": is not a regular file; skipped (use --force to read it)");
        }
        // Reads of a regular file ignore the flag, but the descriptor is handed on as a plain one.
        const int flags = fcntl(static_cast<int>(Descriptor), F_GETFL);
        if (flags >= 0) fcntl(static_cast<int>(Descriptor), F_SETFL, flags & ~O_NONBLOCK);
    }
    HasKnownSize = OpenedFacts.Regular;
    Size = OpenedFacts.Size;
    if (HasKnownSize && !Owned) {
        // Standard input redirected from a file may stand anywhere in it.
        const off_t position = lseek(static_cast<int>(Descriptor), 0, SEEK_CUR);
        if (position > 0) Size = Size > static_cast<std::uint64_t>(position) ? Size - static_cast<std::uint64_t>(position) : 0;
    }
}

TInputFile::~TInputFile() {
    if (Owned) close(static_cast<int>(Descriptor));
}

std::size_t TInputFile::Read(void* buffer, std::size_t count) {
    for (;;) {
        const ssize_t got = read(static_cast<int>(Descriptor), buffer, count);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) Fail(DisplayName, errno);
    }
}

void TInputFile::Spool(std::uint64_t limit) {
    const char* variable = std::getenv("TMPDIR");
    const std::string folder = variable != nullptr && *variable != '\0' ? variable : "/tmp";
    int spool = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (spool < 0) {
        // No unnamed files here: a named one, removed at once, is as good for reading back.
        const std::string path = TemporaryNameIn(folder, "spool");
        const TTemporaryName registered(path);
        spool = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (spool < 0) Fail(folder + " (temporary file for " + DisplayName + ")", errno);
        unlink(path.c_str());
    }
    std::uint64_t total = 0;
    try {
        char buffer[65536];
        for (std::size_t got; (got = Read(buffer, sizeof buffer)) > 0;) {
            total += got;
            if (total > limit)
                throw EFileError(DisplayName + ": larger than the format's limit of " + std::to_string(limit) +
                                 " bytes");
            WriteAll(spool, buffer, got, folder + " (temporary file for " + DisplayName + ")");
        }
        if (lseek(spool, 0, SEEK_SET) != 0) Fail(DisplayName, errno);
    } catch (...) {
        close(spool);
        throw;
    }
    if (Owned) close(static_cast<int>(Descriptor));
    Descriptor = spool;
    Owned = true;
    HasKnownSize = true;
    Size = total;
}

TOutputFile::TOutputFile(const std::string& target, bool force, const std::vector<TFileIdentity>& inputs)
    : Target(target), DisplayName(target == StandardStreamName ? "stdout" : target), Force(force) {
    if (target == StandardStreamName) {
        Kind = TKind::StandardOutput;
        Descriptor = STDOUT_FILENO;
        return;
    }
    TFileFacts existing;
    if (FindFile(target, existing)) {
        if (existing.Directory) Fail(target, EISDIR);
        for (const TFileIdentity& input : inputs)
            if (input == existing.Identity) throw EFileError(target + ": output is the input");
        if (!Force && !existing.NullDevice) throw EFileError(target + ": already exists (use --force to overwrite)");
        if (!existing.Regular) {
            const int descriptor = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (descriptor < 0) Fail(target, errno);
            Kind = TKind::InPlace;
            Descriptor = descriptor;
            return;
        }
    }
    Pending = std::make_unique<TTemporary>();
    Pending->Folder = FolderOf(target);
    int descriptor = open(Pending->Folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (descriptor >= 0) {
        // Linking it needs /proc; without it a named file from the start.
        struct stat status {};
        if (stat(DescriptorPath(descriptor).c_str(), &status) != 0) {
            close(descriptor);
            descriptor = -1;
        }
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        Fail(target, errno);
    }
    while (descriptor < 0) {
        Pending->Path = TemporaryNameIn(Pending->Folder, target);
        Pending->Name.emplace(Pending->Path);
        descriptor = open(Pending->Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (descriptor < 0) {
            const int error = errno;
            Pending->Name.reset();
            if (error != EEXIST) Fail(target, error);
        }
    }
    Descriptor = descriptor;
}

TOutputFile::~TOutputFile() {
    if (Kind == TKind::StandardOutput) return;
    if (Descriptor >= 0) close(static_cast<int>(Descriptor));
    if (Pending != nullptr && Pending->Name) unlink(Pending->Path.c_str());
}

void TOutputFile::Write(const void* bytes, std::size_t count) {
    WriteAll(static_cast<int>(Descriptor), bytes, count, DisplayName);
    Written += count;
}

void TOutputFile::Commit(const TFileFacts& source) {
    const int descriptor = static_cast<int>(Descriptor);
    if (Kind == TKind::StandardOutput) return;
    if (Kind == TKind::InPlace) {
        Descriptor = -1;
        if (close(descriptor) != 0) Fail(Target, errno);
        return;
    }
    CopyFacts(descriptor, source);
    if (!Pending->Name) {
        // The unnamed file gets the target's name, or, to replace a file there, a
        // temporary one that a rename then puts over it.
        const std::string self = DescriptorPath(descriptor);
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, Target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            Descriptor = -1;
            if (close(descriptor) != 0) {
                const int error = errno;
                unlink(Target.c_str());
                Fail(Target, error);
            }
            return;
        }
        if (errno != EEXIST) Fail(Target, errno);
        if (!Force) throw EFileError(Target + ": already exists (use --force to overwrite)");
        for (;;) {
            Pending->Path = TemporaryNameIn(Pending->Folder, Target);
            Pending->Name.emplace(Pending->Path);
            if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, Pending->Path.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
            const int error = errno;
            Pending->Name.reset();
            if (error != EEXIST) Fail(Target, error);
        }
    }
    // Failures from here on leave the named temporary to the destructor.
    Descriptor = -1;
    if (close(descriptor) != 0) Fail(Target, errno);
    if (Force) {
        if (rename(Pending->Path.c_str(), Target.c_str()) != 0) Fail(Target, errno);
    } else if (!RenameWithoutReplacing(Pending->Path, Target)) {
        throw EFileError(Target + ": already exists (use --force to overwrite)");
    }
    Pending->Name.reset();
}

}  // namespace lzhtool
