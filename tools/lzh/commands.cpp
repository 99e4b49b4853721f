#include "commands.h"

#include <cstdio>
#include <functional>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "batch.h"
#include "file_names.h"
#include "lzh/decompress/decompressor.h"
#include "lzh/decompress/memory_source.h"
#include "lzh/compress/encoder.h"
#include "lzh/common/format.h"
#include "lzh/decompress/memory_codec.h"
#include "output_file.h"
#include "tools/common/whole_file.h"

namespace fs = std::filesystem;

namespace lzhtool {

using toolfiles::ReadWholeFile;

namespace {

double Percent(double part, double whole) { return whole > 0 ? 100.0 * part / whole : 0.0; }

// Runs a library call whose messages do not name the file, and names it.
template <class TCall>
auto NamingFile(const std::string& file, TCall call) {
    try {
        return call();
    } catch (const std::exception& e) {
        throw std::runtime_error(file + ": " + e.what());
    }
}

// Creates the output folder (with its parents) where it is missing.
void ProvideFolder(const std::string& folder) {
    std::error_code ec;
    fs::create_directories(fs::u8path(folder), ec);
    if (!fs::is_directory(fs::u8path(folder)))
        throw std::runtime_error(folder + ": cannot be created as a folder" + (ec ? " (" + ec.message() + ")" : ""));
}

// The items of a command writing one output per input; `nameFor` gives an output beside its input.
template <class TNameFor>
std::vector<TBatchItem> ItemsFor(const std::vector<std::string>& files, const TOutputPlace& place, TNameFor nameFor) {
    std::vector<TBatchItem> items;
    for (const std::string& file : files) {
        std::string output = place.Output;
        if (output.empty()) output = place.Folder.empty() ? nameFor(file) : NameInFolder(place.Folder, nameFor(file));
        items.push_back(TBatchItem{file, output});
    }
    return items;
}

TBatchSettings SettingsFor(const char* command, const TJobOptions& options) {
    TBatchSettings settings;
    settings.Command = command;
    settings.Workers = options.Workers;
    settings.Progress = options.Progress;
    return settings;
}

// The checked header's OriginalSize; the bitstream follows the header.
std::int32_t CheckedOriginalSize(const std::vector<std::uint8_t>& image, const std::string& file) {
    return lzh::CheckLzhHeader(image.data(), image.size(), file);
}

// Receives the decoded bytes in order, at most IoBlockSize of them per call.
using TDecodedBlockSink = std::function<void(const std::uint8_t* bytes, std::size_t count)>;

// The packed image in memory as the input of a decompression whose output goes to a sink.
struct TMemoryToSink {
    lzh::TMemorySource In;
    const TDecodedBlockSink* Sink;
};

std::int32_t ReadFromMemory(void* user, std::uint8_t* buffer, std::int32_t count) {
    return static_cast<TMemoryToSink*>(user)->In.ReadInto(buffer, count);
}

std::int32_t WriteToSink(void* user, const std::uint8_t* buffer, std::int32_t count) {
    (*static_cast<TMemoryToSink*>(user)->Sink)(buffer, static_cast<std::size_t>(count));
    return count;
}

// Decodes a whole packed image, header first, handing the output to `sink` block
// by block. Each call has a decompressor of its own, so workers decode at once.
void DecodeImage(const std::vector<std::uint8_t>& image, const std::string& name, const TDecodedBlockSink& sink) {
    TMemoryToSink stream{{image.data(), image.size()}, &sink};
    lzh::TBlockTransport transport;
    transport.User = &stream;
    transport.Read = ReadFromMemory;
    transport.Write = WriteToSink;
    lzh::TDecompressor decompressor;
    decompressor.DecompressStream(transport, name, name);
}

int RunWritingCommand(const char* command, const std::vector<TBatchItem>& items, const TOutputPlace& place,
                      const TJobOptions& options, const TBatchJob& job) {
    try {
        if (!place.Folder.empty()) ProvideFolder(place.Folder);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lzh %s: %s\n", command, e.what());
        return 1;
    }
    return RunBatch(items, SettingsFor(command, options), job);
}

}  // namespace

int PackCommand(const std::vector<std::string>& files, const TOutputPlace& place, const TJobOptions& options,
                bool greedy) {
    const auto pack = [&](const TBatchItem& item) {
        RefuseToOverwrite(item.Output, options.Force);
        std::error_code ec;
        const std::uintmax_t inSize = fs::file_size(fs::u8path(item.Input), ec);
        if (!ec) NamingFile(item.Input, [&] { lzh::RefuseOversizedInput(inSize); });
        const std::vector<std::uint8_t> data = ReadWholeFile(item.Input);
        const std::vector<std::uint8_t> packed = NamingFile(item.Input, [&] {
            return lzh::EncodeLzh(data.data(), data.size(),
                                  greedy ? lzh::TParseMode::Greedy : lzh::TParseMode::CostBased);
        });
        WriteWholeFile(item.Output, packed, options.Force);
        char figures[96];
        std::snprintf(figures, sizeof figures, ": %zu -> %zu bytes (%.1f%%)", data.size(), packed.size(),
                      Percent(static_cast<double>(packed.size()), static_cast<double>(data.size())));
        return item.Input + " -> " + item.Output + figures;
    };
    return RunWritingCommand("pack", ItemsFor(files, place, PackedNameFor), place, options, pack);
}

int UnpackCommand(const std::vector<std::string>& files, const TOutputPlace& place, const TJobOptions& options) {
    const auto unpack = [&](const TBatchItem& item) {
        TOutputFile output(item.Output, options.Force);
        const std::vector<std::uint8_t> image = ReadWholeFile(item.Input);
        CheckedOriginalSize(image, item.Input);
        NamingFile(item.Input, [&] {
            DecodeImage(image, item.Input,
                        [&](const std::uint8_t* bytes, std::size_t count) { output.Write(bytes, count); });
        });
        output.Commit();
        return item.Input + " -> " + item.Output + ": OK";
    };
    const auto sameName = [](const std::string& file) { return file; };
    return RunWritingCommand("unpack", ItemsFor(files, place, sameName), place, options, unpack);
}

int TestCommand(const std::vector<std::string>& files, const TJobOptions& options) {
    std::vector<TBatchItem> items;
    for (const std::string& file : files) items.push_back(TBatchItem{file, ""});
    TBatchSettings settings = SettingsFor("test", options);
    settings.FailuresOnStdout = true;
    return RunBatch(items, settings, [](const TBatchItem& item) {
        const std::vector<std::uint8_t> image = ReadWholeFile(item.Input);
        const std::int32_t originalSize = CheckedOriginalSize(image, item.Input);
        DecodeImage(image, item.Input, [](const std::uint8_t*, std::size_t) {});
        return item.Input + ": OK (" + std::to_string(originalSize) + " bytes)";
    });
}

int InfoCommand(const std::vector<std::string>& files) {
    int status = 0;
    for (const std::string& file : files) {
        try {
            // The header is all that is checked; the stored size comes from the file system.
            const std::vector<std::uint8_t> header = toolfiles::ReadFileStart(file, lzh::HeaderSize);
            const std::int32_t originalSize = lzh::CheckLzhHeader(header.data(), header.size(), file);
            const auto stored = static_cast<unsigned long long>(fs::file_size(fs::u8path(file)));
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
