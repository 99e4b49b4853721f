/*
 * Bytes go to a temporary file beside the target, and Commit alone moves it onto the target's
 * name, so an abandoned job leaves no half-written target. The constructor opens the temporary,
 * Write appends to it, and Committed tells the destructor whether there is still something to
 * remove. WriteWholeFile runs that sequence for data already in memory.
 */
#include "output_file.h"

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <process.h>
#define CURRENT_PROCESS_ID _getpid
#else
#include <unistd.h>
#define CURRENT_PROCESS_ID getpid
#endif

namespace fs = std::filesystem;

namespace lzhtool {

namespace {

// Workers of one process write beside the same folder at once, so the process id alone is not unique.
std::string TemporaryNameFor(const std::string& target) {
    // Counts from 1 across the process: the third name made by process 4120 for a.lzh is
    // a.lzh.part-4120-3.
    static std::atomic<unsigned> created{0};
    return target + ".part-" + std::to_string(CURRENT_PROCESS_ID()) + "-" + std::to_string(++created);
}

}  // namespace

void RefuseToOverwrite(const std::string& target, bool force) {
    std::error_code ec;
    if (!force && fs::exists(fs::u8path(target), ec))
        throw std::runtime_error(target + ": already exists (use --force to overwrite)");
}

TOutputFile::TOutputFile(std::string target, bool force)
    : Target(std::move(target)), Temporary(TemporaryNameFor(Target)), Force(force) {
    RefuseToOverwrite(Target, Force);
    Stream.open(fs::u8path(Temporary), std::ios::binary | std::ios::trunc);
    if (!Stream) throw std::runtime_error(Target + ": cannot be created");
}

TOutputFile::~TOutputFile() {
    if (Committed) return;
    // Closed first, since Windows does not remove a file that the stream holds open.
    Stream.close();
    std::error_code ec;
    fs::remove(fs::u8path(Temporary), ec);
}

void TOutputFile::Write(const std::uint8_t* bytes, std::size_t count) {
    Stream.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
    if (!Stream) throw std::runtime_error(Target + ": cannot be written");
}

void TOutputFile::Commit() {
    // Closing flushes what is still buffered, so a full disk may show only here, before the
    // rename.
    Stream.close();
    if (!Stream) throw std::runtime_error(Target + ": cannot be written");
    // The target may have appeared since the constructor looked.
    RefuseToOverwrite(Target, Force);
    std::error_code ec;
    fs::rename(fs::u8path(Temporary), fs::u8path(Target), ec);
    if (ec) throw std::runtime_error(Target + ": cannot be written (" + ec.message() + ")");
    Committed = true;
}

void WriteWholeFile(const std::string& target, const std::vector<std::uint8_t>& bytes, bool force) {
    TOutputFile file(target, force);
    file.Write(bytes.data(), bytes.size());
    file.Commit();
}

}  // namespace lzhtool
