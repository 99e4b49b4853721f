// The tool's files on Windows: wide paths, handles, and named temporary files
// (Windows has no unnamed ones that can be given a name later) opened so that
// the interrupt clean-up may delete them while they are open.
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <optional>
#include <string>

#include "interrupt_cleanup.h"
#include "runtime/wide_text.h"
#include "system_files.h"

namespace lzhtool {

namespace {

constexpr std::int64_t TicksPerSecond = 10000000;             // FILETIME counts 100 ns
// 1601 to 1970 is 369 years with 89 leap days, 134774 days of 86400 seconds.
constexpr std::int64_t SecondsFrom1601To1970 = 11644473600LL;

[[noreturn]] void Fail(const std::string& name, DWORD error) {
    throw EFileError(name + ": " + SystemReason(static_cast<int>(error)));
}

// Throws on malformed UTF-8 instead of replacing characters, so that no file is opened under an
// altered name.
std::wstring Wide(const std::string& path) {
    std::wstring wide;
    if (!runtime::TryWideFromUtf8(path, wide)) throw EFileError(path + ": the name is not valid UTF-8");
    return wide;
}

// Tick 116444736012345678 gives Seconds 1 and Nanoseconds 234567800. The remainder is taken before
// the move to 1970, so a time before 1970 has negative Seconds but still a Nanoseconds part that
// counts forward.
TTimeStamp StampOf(const FILETIME& time) {
    const auto ticks = static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                                 time.dwLowDateTime);
    return {ticks / TicksPerSecond - SecondsFrom1601To1970, ticks % TicksPerSecond * 100};
}

// The reverse of StampOf. Nanoseconds are cut to whole ticks, so 234567899 becomes 2345678 ticks
// and the last 99 ns are lost.
FILETIME FileTimeOf(const TTimeStamp& stamp) {
    const auto ticks =
        static_cast<std::uint64_t>((stamp.Seconds + SecondsFrom1601To1970) * TicksPerSecond + stamp.Nanoseconds / 100);
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return time;
}

// A console, not merely a character device: NUL and the serial ports are character devices too.
bool IsConsole(HANDLE handle) {
    DWORD consoleMode = 0;
    // GetConsoleMode fails for a character device that is not a console, which is what tells the
    // two apart.
    return GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &consoleMode);
}

// Whether a handle opened with FILE_FLAG_OPEN_REPARSE_POINT is a link itself. Other
// reparse points (files of a cloud folder, deduplicated files) are the files they
// stand for, and are read as such.
bool IsLink(HANDLE handle) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) return false;
    return (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT);
}

// Whether `path` names the null device: NUL as its last part, also with an extension or a folder before it,
// as Windows reads such names.
bool NamesNullDevice(const std::string& path) {
    // The colon counts as a separator for names such as "C:nul". Traced through: "C:\tmp\nul .txt"
    // gives "nul .txt", then "nul " up to the first dot, then "nul" without the blank, and "NUL"
    // matches. "null" fails the length test.
    const std::size_t slash = path.find_last_of("/\\:");
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    name = name.substr(0, name.find('.'));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name.size() != 3) return false;
    for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return name == "NUL";
}

// For a pipe, a console or another device only Terminal is filled in, and the other facts keep
// their defaults. Regular therefore means a disk file that is not a directory.
TFileFacts FactsOf(HANDLE handle) {
    TFileFacts facts;
    const DWORD type = GetFileType(handle);
    facts.Terminal = IsConsole(handle);
    BY_HANDLE_FILE_INFORMATION information;
    if (type == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &information)) {
        facts.Directory = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        facts.Regular = !facts.Directory;
        facts.Size = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
        // Volume and file index name the file itself and not its path, so two spellings or two
        // hard links of one file compare equal. TOutputFile relies on this to recognise an input.
        facts.Identity = {information.dwVolumeSerialNumber,
                          (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
        // Windows has no permission bits here, so the read-only attribute is turned into a mode.
        // Commit turns it back by testing the write bit 0200.
        facts.Mode = (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
        facts.Accessed = StampOf(information.ftLastAccessTime);
        facts.Modified = StampOf(information.ftLastWriteTime);
    }
    return facts;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    // The slash is kept because "C:\a.txt" must give "C:\"; a bare "C:" would mean the current
    // folder of that drive.
    return path.substr(0, slash + 1);
}

// A temporary name that no output of this tool ever has and that stays short for any target.
std::string TemporaryNameIn(const std::string& folder, const std::string& target) {
    static std::atomic<unsigned> created{0};
    const std::size_t slash = target.find_last_of("/\\");
    // Cutting at 16 bytes can split a UTF-8 character, and Wide would then reject the whole path.
    // The loop below drops trailing non-ASCII bytes, so the hint ends on a complete character.
    std::string hint = target.substr(slash == std::string::npos ? 0 : slash + 1, 16);
    while (!hint.empty() && (static_cast<unsigned char>(hint.back()) & 0x80) != 0) hint.pop_back();
    std::string base = folder;
    if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
    return base + "." + hint + ".lzh-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++created) +
           ".tmp";
}

void WriteAll(HANDLE handle, const void* bytes, std::size_t count, const std::string& name) {
    const auto* next = static_cast<const char*>(bytes);
    while (count > 0) {
        // WriteFile takes a 32-bit count, so larger buffers go out in pieces of at most 1 GiB; a
        // plain cast would drop the high bits of the size.
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle, next, piece, &written, nullptr)) Fail(name, GetLastError());
        // A successful call may have taken less than the piece, so the loop moves on by what was
        // really written.
        next += written;
        count -= written;
    }
}

HANDLE HandleOf(std::intptr_t descriptor) { return reinterpret_cast<HANDLE>(descriptor); }

}  // namespace

// Name is set while the temporary file still has to be removed if the output is abandoned, and
// empty once the file has been renamed or was never created. Path is kept apart because the
// destructor and Commit need the text.
struct TOutputFile::TTemporary {
    std::optional<TTemporaryName> Name;
    std::string Path;
};

std::string SystemReason(int error) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system stores a pointer to its own buffer through the text
    // argument, hence the cast, and LocalFree must release it. IGNORE_INSERTS is needed because
    // messages with placeholders such as %1 get no arguments here.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason = length > 0 ? runtime::Utf8FromWide(text, length) : "error " + std::to_string(error);
    LocalFree(text);
    // System messages end in a full stop and a line break, which would spoil the longer messages
    // this text is put into.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ' ||
                               reason.back() == '.'))
        reason.pop_back();
    return reason;
}

void PrepareFileAccess() { InstallInterruptCleanup(); }

// Returns false, with facts untouched, only when the file or its folder does not exist. Other
// failures throw, so a file that cannot be examined is not taken for a free name.
bool FindFile(const std::string& path, TFileFacts& facts) {
    // Access 0 asks for information only and needs no right to read the content. Without
    // BACKUP_SEMANTICS a directory could not be opened at all. Links are followed, so the facts
    // are those of the file they lead to.
    const HANDLE handle = CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
        Fail(path, error);
    }
    facts = FactsOf(handle);
    facts.Terminal = false;
    facts.NullDevice = GetFileType(handle) == FILE_TYPE_CHAR && NamesNullDevice(path);
    CloseHandle(handle);
    return true;
}

bool FlushStandardOutput(std::string& reason) {
    // Both codes are cleared so that an old error is not given as the reason. If an earlier write
    // failed but this flush succeeds, ferror still reports it, both codes stay zero and the reason
    // is "write error".
    errno = 0;
    SetLastError(ERROR_SUCCESS);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    // The C library does not always set errno for a failed flush; the system's own code is there.
    const DWORD error = GetLastError();
    reason = error != ERROR_SUCCESS ? SystemReason(static_cast<int>(error))
             : errno != 0           ? std::strerror(errno)
                                    : "write error";
    return false;
}

// _isatty is true for every character device, NUL among them; a console is what a user types at and reads.
bool StandardInputIsTerminal() { return IsConsole(GetStdHandle(STD_INPUT_HANDLE)); }

bool StandardOutputIsTerminal() { return IsConsole(GetStdHandle(STD_OUTPUT_HANDLE)); }

// The TInputFile for this path must be gone first: it opens the file without FILE_SHARE_DELETE, so
// deleting it while open fails with a sharing violation.
void RemoveInput(const std::string& path) {
    if (!DeleteFileW(Wide(path).c_str())) {
        // Read before the message is put together, since building strings may change the thread's
        // last error.
        const DWORD error = GetLastError();
        throw EFileError(path + ": not removed: " + SystemReason(static_cast<int>(error)));
    }
}

TInputFile::TInputFile(const std::string& path, TInputRule rule)
    : DisplayName(path == StandardStreamName ? "stdin" : path),
      Descriptor(reinterpret_cast<std::intptr_t>(GetStdHandle(STD_INPUT_HANDLE))),
      Owned(false) {
    // Standard input is exempt from the rule and is read whatever it is.
    const bool regularOnly = rule == TInputRule::RegularOnly && path != StandardStreamName;
    if (path != StandardStreamName) {
        const std::wstring wide = Wide(path);
        // CreateFileW would refuse a directory with a mere "access denied", so it is recognised
        // beforehand. If the attributes cannot be read, the open below reports the reason.
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            throw EFileError(path + ": Is a directory");
        // The link itself, not what it leads to, when only regular files are taken.
        const DWORD flags = FILE_FLAG_SEQUENTIAL_SCAN | (regularOnly ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
        const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, flags, nullptr);
        if (handle == INVALID_HANDLE_VALUE) Fail(path, GetLastError());
        Descriptor = reinterpret_cast<std::intptr_t>(handle);
        Owned = true;
        if (regularOnly) {
            const bool disk = GetFileType(handle) == FILE_TYPE_DISK;
            if (disk && IsLink(handle)) {
                // The destructor does not run when a constructor throws, so the handle has to be
                // closed by hand before each throw.
                CloseHandle(handle);
                throw EInputSkipped(path + ": is a symbolic link; skipped (use --force to follow it)");
            }
            if (!disk) {
                CloseHandle(handle);
                throw EInputSkipped(path + ": is not a regular file; skipped (use --force to read it)");
            }
        }
    }
    OpenedFacts = FactsOf(HandleOf(Descriptor));
    HasKnownSize = OpenedFacts.Regular;
    Size = OpenedFacts.Size;
    if (HasKnownSize && !Owned) {
        // Standard input redirected from a file may stand anywhere in it.
        LARGE_INTEGER position{};
        // Size is what remains to be read: a 1000-byte file standing at 300 gives 700, and a
        // position past the end gives 0.
        if (SetFilePointerEx(HandleOf(Descriptor), LARGE_INTEGER{}, &position, FILE_CURRENT) && position.QuadPart > 0)
            Size = Size > static_cast<std::uint64_t>(position.QuadPart) ? Size - static_cast<std::uint64_t>(position.QuadPart) : 0;
    }
}

TInputFile::~TInputFile() {
    // Standard input belongs to the process and stays open, unless Spool has replaced it with a
    // file of its own.
    if (Owned) CloseHandle(HandleOf(Descriptor));
}

// Returns 0 at the end of the input and may return fewer bytes than asked before that, so callers
// must loop, as Spool does.
std::size_t TInputFile::Read(void* buffer, std::size_t count) {
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
    if (!ReadFile(HandleOf(Descriptor), buffer, wanted, &got, nullptr)) {
        const DWORD error = GetLastError();
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;  // the writer has finished
        Fail(DisplayName, error);
    }
    return got;
}

// Copies the rest of the input into a temporary file and then reads from that, which gives a pipe
// a known size. OpenedFacts still describes the original input.
void TInputFile::Spool(std::uint64_t limit) {
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) Fail("the temporary folder", GetLastError());
    const std::string path = TemporaryNameIn(runtime::Utf8FromWide(folder, length), "spool");
    const std::string what = path + " (temporary file for " + DisplayName + ")";
    // Deleted by the system when closed, also when the process is ended.
    const HANDLE spool = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                     CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (spool == INVALID_HANDLE_VALUE) Fail(what, GetLastError());
    std::uint64_t total = 0;
    try {
        char buffer[65536];
        for (std::size_t got; (got = Read(buffer, sizeof buffer)) > 0;) {
            total += got;
            // Checked before writing, so at most `limit` bytes reach the disk; an input of exactly
            // `limit` bytes is accepted.
            if (total > limit)
                throw EFileError(DisplayName + ": larger than the format's limit of " + std::to_string(limit) +
                                 " bytes");
            WriteAll(spool, buffer, got, what);
        }
        // The copy leaves the position at the end, where the next Read would return 0.
        if (!SetFilePointerEx(spool, LARGE_INTEGER{}, nullptr, FILE_BEGIN)) Fail(what, GetLastError());
    } catch (...) {
        CloseHandle(spool);
        throw;
    }
    // The handles are swapped only after the whole copy has succeeded; until then a failure leaves
    // the object with its old descriptor.
    if (Owned) CloseHandle(HandleOf(Descriptor));
    Descriptor = reinterpret_cast<std::intptr_t>(spool);
    Owned = true;
    HasKnownSize = true;
    Size = total;
}

// Standard output and existing targets that are not regular files are written directly. Otherwise
// the data goes to a temporary file in the target's folder, and the target itself stays untouched
// until Commit renames that file.
TOutputFile::TOutputFile(const std::string& target, bool force, const std::vector<TFileIdentity>& inputs)
    : Target(target), DisplayName(target == StandardStreamName ? "stdout" : target), Force(force) {
    if (target == StandardStreamName) {
        Kind = TKind::StandardOutput;
        Descriptor = reinterpret_cast<std::intptr_t>(GetStdHandle(STD_OUTPUT_HANDLE));
        return;
    }
    TFileFacts existing;
    if (FindFile(target, existing)) {
        if (existing.Directory) throw EFileError(target + ": Is a directory");
        // Tested before Force, so that even --force cannot replace a file that is being read.
        for (const TFileIdentity& input : inputs)
            if (existing.Regular && input == existing.Identity) throw EFileError(target + ": output is the input");
        if (!Force && !existing.NullDevice) throw EFileError(target + ": already exists (use --force to overwrite)");
        if (!existing.Regular) {
            const HANDLE handle = CreateFileW(Wide(target).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                              nullptr, OPEN_EXISTING, 0, nullptr);
            if (handle == INVALID_HANDLE_VALUE) Fail(target, GetLastError());
            Kind = TKind::InPlace;
            Descriptor = reinterpret_cast<std::intptr_t>(handle);
            return;
        }
    }
    Pending = std::make_unique<TTemporary>();
    for (;;) {
        Pending->Path = TemporaryNameIn(FolderOf(target), target);
        // The name is held before the file is created, so that there is no moment when the file
        // exists without it.
        Pending->Name.emplace(Pending->Path);
        const HANDLE handle = CreateFileW(Wide(Pending->Path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            Descriptor = reinterpret_cast<std::intptr_t>(handle);
            return;
        }
        const DWORD error = GetLastError();
        // Creation failed, so a file of that name is not ours to delete. If the name was merely
        // taken, the next round gets a new counter value; other errors end the loop.
        Pending->Name.reset();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) Fail(target, error);
    }
}

// Without a successful Commit the temporary file is deleted here. Descriptor is -1 once Commit has
// taken the handle over, which prevents a second close.
TOutputFile::~TOutputFile() {
    if (Kind == TKind::StandardOutput) return;
    if (Descriptor != -1) CloseHandle(HandleOf(Descriptor));
    if (Pending != nullptr && Pending->Name) DeleteFileW(Wide(Pending->Path).c_str());
}

void TOutputFile::Write(const void* bytes, std::size_t count) {
    WriteAll(HandleOf(Descriptor), bytes, count, DisplayName);
    Written += count;
}

void TOutputFile::Commit(const TFileFacts& source) {
    if (Kind == TKind::StandardOutput) return;
    const HANDLE handle = HandleOf(Descriptor);
    // Given up before anything can throw, since the handle is closed below whether or not the
    // commit succeeds.
    Descriptor = -1;
    if (Kind == TKind::InPlace) {
        if (!CloseHandle(handle)) Fail(Target, GetLastError());
        return;
    }
    if (source.Regular) {
        const FILETIME accessed = FileTimeOf(source.Accessed);
        const FILETIME modified = FileTimeOf(source.Modified);
        // Set after the last write, which would otherwise change the modification time again, and
        // while the handle is still open. The null leaves the creation time alone.
        SetFileTime(handle, nullptr, &accessed, &modified);
    }
    // Closed before the rename, so that an error reported on closing leaves the target as it was.
    if (!CloseHandle(handle)) Fail(Target, GetLastError());
    const std::wstring wideTarget = Wide(Target);
    // Without Force the move refuses an existing target, which also covers a file that appeared
    // after the constructor looked.
    if (!MoveFileExW(Wide(Pending->Path).c_str(), wideTarget.c_str(), Force ? MOVEFILE_REPLACE_EXISTING : 0)) {
        const DWORD error = GetLastError();
        if (!Force && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS))
            throw EFileError(Target + ": already exists (use --force to overwrite)");
        Fail(Target, error);
    }
    // The temporary name no longer exists, so the destructor has nothing to delete.
    Pending->Name.reset();
    // The read-only attribute stands for a mode without write permission.
    if (source.Regular && (source.Mode & 0200) == 0) SetFileAttributesW(wideTarget.c_str(), FILE_ATTRIBUTE_READONLY);
}

}  // namespace lzhtool
