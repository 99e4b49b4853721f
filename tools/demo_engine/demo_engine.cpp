// The demo setup engine: started by the bootstrapper from the extraction
// folder, it writes SetupReport.txt beside itself (what it was started with,
// each file it finds and whether each LZH file unpacks) and ends.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine_files.h"
#include "lzh/memory_codec.h"
#include "runtime/exception.h"

namespace {

constexpr const char* ReportName = "SetupReport.txt";

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return bytes;
    std::uint8_t block[65536];
    for (std::size_t count; (count = std::fread(block, 1, sizeof block, file)) > 0;)
        bytes.insert(bytes.end(), block, block + count);
    std::fclose(file);
    return bytes;
}

// "!HZL" at the start, and the result of unpacking the whole file in memory.
std::string LzhVerdict(const std::string& path) {
    const std::vector<std::uint8_t> bytes = ReadWholeFile(path);
    const bool signature =
        bytes.size() >= 4 && bytes[0] == '!' && bytes[1] == 'H' && bytes[2] == 'Z' && bytes[3] == 'L';
    std::string verdict = signature ? "signature !HZL, " : "no signature, ";
    try {
        verdict +=
            "unpacks to " + std::to_string(lzh::DecodeLzhImage(bytes.data(), bytes.size(), path).size()) + " bytes";
    } catch (const runtime::Exception& error) {
        verdict += "does not unpack: " + error.message();
    }
    return verdict;
}

std::string Report() {
    const std::string folder = engine::OwnFolder();
    std::string report = "Demo setup engine\r\n";
    report += "Working directory: " + engine::CurrentFolder() + "\r\n";
    report += "Command line: " + std::string(GetCommandLineA()) + "\r\n";
    report += "Files in " + folder + ":\r\n";
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return report;
    do {
        const std::string name = found.cFileName;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == ReportName) continue;
        const unsigned long long size =
            (static_cast<unsigned long long>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        char line[400];
        std::snprintf(line, sizeof line, "  %-18s %10llu bytes", name.c_str(), size);
        report += line;
        if (name.back() == '_') report += "  " + LzhVerdict(folder + "\\" + name);
        report += "\r\n";
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return report;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return engine::WriteWholeFile(engine::OwnFolder() + "\\" + ReportName, Report()) ? 0 : 1;
}
