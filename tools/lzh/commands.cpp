#include "commands.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

#include "lzh/driver.h"
#include "lzh/encoder.h"
#include "lzh/format.h"
#include "lzh/header.h"
#include "lzh/memory_codec.h"
#include "output_file.h"
#include "tools/common/whole_file.h"

namespace lzhtool {

using toolfiles::ReadWholeFile;

namespace {

double Percent(double part, double whole) { return whole > 0 ? 100.0 * part / whole : 0.0; }

}  // namespace

std::string PackedNameFor(const std::string& in) {
    return in.empty() ? std::string("_") : in.substr(0, in.size() - 1) + "_";
}

int PackCommand(const std::string& in, std::string out, bool force, bool greedy) {
    if (out.empty()) out = PackedNameFor(in);
    try {
        RefuseToOverwrite(out, force);
        std::error_code ec;
        const std::uintmax_t inSize = std::filesystem::file_size(in, ec);
        if (!ec) lzh::RefuseOversizedInput(inSize);
        const std::vector<std::uint8_t> data = ReadWholeFile(in);
        const std::vector<std::uint8_t> packed =
            lzh::EncodeLzh(data.data(), data.size(), greedy ? lzh::TParseMode::Greedy : lzh::TParseMode::CostBased);
        WriteWholeFile(out, packed, force);
        std::printf("%s -> %s: %zu -> %zu bytes (%.1f%%)\n", in.c_str(), out.c_str(), data.size(), packed.size(),
                    Percent(static_cast<double>(packed.size()), static_cast<double>(data.size())));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lzh pack: %s\n", e.what());
        return 1;
    }
}

int UnpackCommand(const std::string& in, const std::string& out, bool force) {
    try {
        RefuseToOverwrite(out, force);
        // The driver deletes its output after a failure; the temporary name keeps an
        // existing target intact until the new file is complete.
        const std::string temporary = TemporaryNameFor(out);
        lzh::InFileName = in;
        lzh::OutFileName = temporary;
        lzh::DecompressLzhFile();
        CommitOutput(temporary, out, force);
        std::printf("%s -> %s: OK\n", in.c_str(), out.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lzh unpack: %s\n", e.what());
        return 1;
    }
}

int TestCommand(const std::vector<std::string>& files) {
    int status = 0;
    for (const std::string& file : files) {
        try {
            const std::vector<std::uint8_t> image = ReadWholeFile(file);
            const std::vector<std::uint8_t> data = lzh::DecodeLzhImage(image.data(), image.size(), file);
            std::printf("%s: OK (%zu bytes)\n", file.c_str(), data.size());
        } catch (const std::exception& e) {
            std::printf("%s: %s\n", file.c_str(), e.what());
            status = 1;
        }
    }
    return status;
}

int InfoCommand(const std::vector<std::string>& files) {
    int status = 0;
    for (const std::string& file : files) {
        try {
            // The header is all that is checked; the stored size comes from the file system.
            const std::vector<std::uint8_t> header = toolfiles::ReadFileStart(file, lzh::HeaderSize);
            const std::int32_t originalSize = lzh::CheckLzhHeader(header.data(), header.size(), file);
            const auto stored = static_cast<unsigned long long>(std::filesystem::file_size(file));
            std::printf("%s: signature !HZL, OriginalSize %ld, stored %llu bytes, ratio %.1f%%\n", file.c_str(),
                        static_cast<long>(originalSize), stored,
                        Percent(static_cast<double>(stored), static_cast<double>(originalSize)));
        } catch (const std::exception& e) {
            std::printf("%s: %s\n", file.c_str(), e.what());
            status = 1;
        }
    }
    return status;
}

}  // namespace lzhtool
