// Compression benchmark: the cost-based and the greedy parse on a corpus of
// files, with gzip -9 of the same files as a familiar reference for the ratio.
//
// compress_bench [PATH...]: each PATH is a file, or a folder whose *.dll files
// are taken in name order until the budget is reached. Without a PATH the
// 32-bit Wine DLLs of Debian's wine32 package are the corpus.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "lzh/compress/encoder.h"
#include "lzh/decompress/memory_codec.h"
#include "tools/common/whole_file.h"

namespace fs = std::filesystem;

namespace {

using TBytes = std::vector<std::uint8_t>;

struct TCorpusFile {
    std::string Path;
    TBytes Data;
};

// The folder's *.dll files in byte order of their names, up to the first one that reaches the budget.
std::vector<std::string> SelectFromFolder(const std::string& folder, std::uintmax_t budget) {
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".dll") names.push_back(entry.path());
    std::sort(names.begin(), names.end());
    std::vector<std::string> chosen;
    std::uintmax_t total = 0;
    for (const fs::path& name : names) {
        if (total >= budget) break;
        chosen.push_back(name.string());
        total += fs::file_size(name);
    }
    return chosen;
}

// The size of `gzip -9` of the file, or -1 when gzip cannot be run.
long long GzipSize(const std::string& path) {
    std::string quoted = "'";
    for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    FILE* pipe = popen(("gzip -9 -c -- " + quoted).c_str(), "r");
    if (!pipe) return -1;
    long long size = 0;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) size += static_cast<long long>(n);
    return pclose(pipe) == 0 ? size : -1;
}

struct TResult {
    long long Output = 0;
    double Seconds = 0;
};

// Packs every file (timed) and checks that each decodes back exactly (not timed).
TResult Measure(const std::vector<TCorpusFile>& corpus, lzh::TParseMode mode) {
    TResult result;
    for (const TCorpusFile& file : corpus) {
        const auto start = std::chrono::steady_clock::now();
        const TBytes packed = lzh::EncodeLzh(file.Data.data(), file.Data.size(), mode);
        result.Seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        result.Output += static_cast<long long>(packed.size());
        if (lzh::DecodeLzhImage(packed.data(), packed.size(), file.Path) != file.Data)
            throw std::runtime_error(file.Path + ": does not decode back to itself");
    }
    return result;
}

void PrintRow(const char* name, long long output, long long input, double seconds) {
    std::printf("%-12s %14lld %8.2f%%", name, output, 100.0 * static_cast<double>(output) / static_cast<double>(input));
    if (seconds > 0) std::printf(" %9.2f", static_cast<double>(input) / 1e6 / seconds);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Measures the LZH compressor's ratio and speed on a corpus, beside gzip -9."};
    std::vector<std::string> paths{"/usr/lib/i386-linux-gnu/wine/i386-windows"};
    double budgetMiB = 24;
    app.add_option("PATH", paths, "files, or folders whose *.dll files are taken in name order")->capture_default_str();
    app.add_option("--budget", budgetMiB, "MiB taken from each folder")->capture_default_str();
    CLI11_PARSE(app, argc, argv);

    try {
        std::vector<TCorpusFile> corpus;
        for (const std::string& path : paths) {
            const std::vector<std::string> files =
                fs::is_directory(path) ? SelectFromFolder(path, static_cast<std::uintmax_t>(budgetMiB * 1048576))
                                       : std::vector<std::string>{path};
            for (const std::string& file : files) corpus.push_back(TCorpusFile{file, toolfiles::ReadWholeFile(file)});
        }
        long long input = 0;
        for (const TCorpusFile& file : corpus) input += static_cast<long long>(file.Data.size());
        if (corpus.empty() || input == 0) throw std::runtime_error("the corpus is empty");
        std::printf("corpus: %zu files, %lld bytes, %s ... %s\n", corpus.size(), input,
                    fs::path(corpus.front().Path).filename().string().c_str(),
                    fs::path(corpus.back().Path).filename().string().c_str());

        const TResult costBased = Measure(corpus, lzh::TParseMode::CostBased);
        const TResult greedy = Measure(corpus, lzh::TParseMode::Greedy);
        long long gzip = 0;
        for (const TCorpusFile& file : corpus) {
            const long long size = GzipSize(file.Path);
            if (size < 0) {
                gzip = -1;
                break;
            }
            gzip += size;
        }

        std::printf("%-12s %14s %9s %9s\n", "mode", "output bytes", "ratio", "MB/s");
        PrintRow("cost-based", costBased.Output, input, costBased.Seconds);
        PrintRow("greedy", greedy.Output, input, greedy.Seconds);
        if (gzip >= 0) {
            PrintRow("gzip -9", gzip, input, 0);
        } else {
            std::printf("%-12s %14s\n", "gzip -9", "(gzip not found)");
        }
        std::printf("cost-based output is %.2f%% smaller than greedy\n",
                    100.0 * (1.0 - static_cast<double>(costBased.Output) / static_cast<double>(greedy.Output)));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "compress_bench: %s\n", e.what());
        return 1;
    }
}
