#include "output_file.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#define CURRENT_PROCESS_ID _getpid
#else
#include <unistd.h>
#define CURRENT_PROCESS_ID getpid
#endif

namespace fs = std::filesystem;

namespace lzhtool {

std::string TemporaryNameFor(const std::string& target) {
    return target + ".part-" + std::to_string(CURRENT_PROCESS_ID());
}

void RefuseToOverwrite(const std::string& target, bool force) {
    std::error_code ec;
    if (!force && fs::exists(fs::path(target), ec))
        throw std::runtime_error(target + ": already exists (use --force to overwrite)");
}

void CommitOutput(const std::string& temporary, const std::string& target, bool force) {
    std::error_code ec;
    try {
        RefuseToOverwrite(target, force);
    } catch (...) {
        fs::remove(fs::path(temporary), ec);
        throw;
    }
    fs::rename(fs::path(temporary), fs::path(target), ec);
    if (ec) {
        fs::remove(fs::path(temporary), ec);
        throw std::runtime_error(target + ": cannot be written (" + ec.message() + ")");
    }
}

void WriteWholeFile(const std::string& target, const std::vector<std::uint8_t>& bytes, bool force) {
    RefuseToOverwrite(target, force);
    const std::string temporary = TemporaryNameFor(target);
    {
        std::ofstream out(fs::path(temporary), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ec;
            fs::remove(fs::path(temporary), ec);
            throw std::runtime_error(target + ": cannot be written");
        }
    }
    CommitOutput(temporary, target, force);
}

}  // namespace lzhtool
