// The tool's files at the system's level: inputs (a file, or standard input for
// "-"), outputs that appear whole or not at all, and the facts copied from an
// input to its output. Paths are UTF-8 (on Windows opened as UTF-16).
//
// Failures throw EFileError, whose text names the file and gives the system's
// reason ("a.bin: No such file or directory"); an input passed over without
// --force throws EInputSkipped, which the commands report as a warning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace lzhtool {

class EFileError : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
};

// A symbolic link or a file that is not a regular one (a FIFO, a device), named
// as an input without --force: left alone, since following or reading it is
// seldom meant (a FIFO without a writer would also wait for ever).
class EInputSkipped : public EFileError {
   public:
    using EFileError::EFileError;
};

// The name that stands for standard input or standard output.
constexpr const char* StandardStreamName = "-";

// The system's text for an error number (errno; on Windows a GetLastError code
// for the calls that report one, see system_files_win32.cpp).
std::string SystemReason(int error);

// Equal for two names of one file (links included).
struct TFileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Index = 0;
    bool operator==(const TFileIdentity& other) const { return Device == other.Device && Index == other.Index; }
};

struct TTimeStamp {
    std::int64_t Seconds = 0;      // since 1970-01-01 UTC
    std::int64_t Nanoseconds = 0;  // 0 to 999,999,999
};

struct TFileFacts {
    bool Regular = false;  // a plain file: its size, mode and times are meaningful
    bool Directory = false;
    bool Terminal = false;
    bool NullDevice = false;  // the device that discards what is written (/dev/null, NUL)
    std::uint64_t Size = 0;  // of a regular file
    TFileIdentity Identity;
    unsigned Mode = 0;  // permission bits (on Windows only the write permission: the read-only attribute)
    std::uint32_t Owner = 0;  // user and group (POSIX only)
    std::uint32_t Group = 0;
    TTimeStamp Accessed;
    TTimeStamp Modified;
};

// Reads umask and installs the interrupt clean-up; once, before other threads start.
void PrepareFileAccess();

// The facts of what `path` names (links followed), or false when nothing is there.
bool FindFile(const std::string& path, TFileFacts& facts);

// Flushes the C library's stdout; false, with the reason, when it or an
// earlier write to it failed.
bool FlushStandardOutput(std::string& reason);

// Whether standard input or standard output is a terminal (on Windows a
// console: a character device such as NUL is none).
bool StandardInputIsTerminal();
bool StandardOutputIsTerminal();

// Removes the input `path` once its output is complete (--rm); a link is
// removed itself, not what it leads to.
void RemoveInput(const std::string& path);

// How a named input is opened.
enum class TInputRule {
    AnyFile,      // follow links, read FIFOs and devices (--force, and the commands that only look)
    RegularOnly,  // a link or a file that is not a regular one throws EInputSkipped
};

class TInputFile {
   public:
    // Opens `path` for reading; "-" is standard input (taken as it is, by either
    // rule). A folder is refused.
    explicit TInputFile(const std::string& path, TInputRule rule = TInputRule::AnyFile);
    ~TInputFile();
    TInputFile(const TInputFile&) = delete;
    TInputFile& operator=(const TInputFile&) = delete;

    // The name for messages: the path, or "stdin".
    const std::string& Name() const { return DisplayName; }
    // What the input was when opened.
    const TFileFacts& Facts() const { return OpenedFacts; }
    // The number of bytes a read to the end gives: a regular file's size, or what Spool took.
    bool SizeKnown() const { return HasKnownSize; }
    std::uint64_t KnownSize() const { return Size; }

    // Reads up to `count` bytes; 0 at the end.
    std::size_t Read(void* buffer, std::size_t count);

    // Copies the rest of the input into an unnamed temporary file (in $TMPDIR,
    // else /tmp; on Windows %TEMP%), which later reads then take, so that its size
    // is known in advance with bounded memory. More than `limit` bytes is an error.
    void Spool(std::uint64_t limit);

   private:
    std::string DisplayName;
    std::intptr_t Descriptor;  // a file descriptor, or a HANDLE on Windows
    bool Owned;
    TFileFacts OpenedFacts;
    bool HasKnownSize = false;
    std::uint64_t Size = 0;
};

class TOutputFile {
   public:
    // Prepares the output `target` ("-": standard output). An existing target is
    // refused without `force` (the null device excepted), and always when it is
    // one of `inputs` or a folder. A regular target is written under a temporary
    // file in its folder that Commit puts in its place; a device or FIFO (or a
    // link to one) is written into, since replacing it would turn it into a
    // plain file.
    TOutputFile(const std::string& target, bool force, const std::vector<TFileIdentity>& inputs);
    // Without Commit the temporary file is removed: the target stays as it was.
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    const std::string& Name() const { return DisplayName; }
    std::uint64_t BytesWritten() const { return Written; }
    void Write(const void* bytes, std::size_t count);
    // Gives a new file `source`'s mode, times, and (where the system lets this
    // process, as it lets root) owner and group, when it is a regular input; else
    // the mode a new file gets. Then puts it in place.
    void Commit(const TFileFacts& source);

   private:
    enum class TKind { StandardOutput, InPlace, Temporary };
    struct TTemporary;

    std::string Target;
    std::string DisplayName;
    bool Force;
    TKind Kind = TKind::Temporary;
    std::intptr_t Descriptor = -1;
    std::uint64_t Written = 0;
    std::unique_ptr<TTemporary> Pending;  // the temporary file of TKind::Temporary
};

}  // namespace lzhtool
