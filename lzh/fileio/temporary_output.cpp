#include "lzh/fileio/temporary_output.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>

namespace lzh::fileio {

namespace {

// Names are random, so that another process choosing the same way (or one that
// guesses) meets an exclusive create that fails; a few more tries get past a
// name that is taken, and a folder where no file can be created fails them all.
constexpr int NameAttempts = 8;

std::string FolderOf(const std::string& path) {
#if defined(_WIN32)
    const std::size_t slash = path.find_last_of("/\\");
#else
    const std::size_t slash = path.find_last_of('/');
#endif
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string RandomName() {
    static std::atomic<std::uint64_t> calls{0};
    std::random_device device;
    std::uint64_t bits = (std::uint64_t{device()} << 32) ^ device();
    bits ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    bits ^= ++calls * 0x9E3779B97F4A7C15u;
    static const char digits[] = "0123456789abcdef";
    std::string name = ".lzh-";
    for (int i = 0; i < 16; ++i, bits >>= 4) name += digits[bits & 15];
    return name + ".tmp";
}

}  // namespace

TTemporaryOutput::TTemporaryOutput(const std::string& target) : Target(target) {
    const std::string folder = FolderOf(target);
    for (int attempt = 0; attempt < NameAttempts && Temporary == InvalidHandle; ++attempt) {
        TemporaryPath = folder + RandomName();
        Temporary = FileCreateNew(TemporaryPath);
    }
}

TTemporaryOutput::~TTemporaryOutput() { Discard(); }

void TTemporaryOutput::Discard() {
    if (Temporary == InvalidHandle) return;
    FileClose(Temporary);
    Temporary = InvalidHandle;
    FileDelete(TemporaryPath);
}

bool TTemporaryOutput::Commit() {
    // Evaluated in this order: a failed flush still closes the file.
    const bool flushed = FileFlush(Temporary);
    const bool closed = FileClose(Temporary);
    Temporary = InvalidHandle;
    if (flushed && closed && FileReplace(TemporaryPath, Target)) return true;
    FileDelete(TemporaryPath);
    return false;
}

}  // namespace lzh::fileio
