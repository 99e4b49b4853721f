#include "commands.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "file_names.h"
#include "lzh.h"
#include "lzh/common/format.h"
#include "progress_line.h"
#include "stream_codec.h"
#include "system_files.h"

namespace fs = std::filesystem;

namespace lzhtool {

namespace {

double Percent(double part, double whole) { return whole > 0 ? 100.0 * part / whole : 0.0; }

std::string Figures(std::uint64_t in, std::uint64_t out) {
    char text[96];
    std::snprintf(text, sizeof text, ": %llu -> %llu bytes (%.1f%%)", static_cast<unsigned long long>(in),
                  static_cast<unsigned long long>(out),
                  Percent(static_cast<double>(out), static_cast<double>(in)));
    return text;
}

struct TEncoderFree {
    void operator()(lzh_encoder* e) const { lzh_encoder_free(e); }
};
struct TDecoderFree {
    void operator()(lzh_decoder* d) const { lzh_decoder_free(d); }
};

std::unique_ptr<lzh_decoder, TDecoderFree> NewDecoder() {
    std::unique_ptr<lzh_decoder, TDecoderFree> decoder(lzh_decoder_new());
    if (!decoder) throw std::bad_alloc();
    return decoder;
}

// Creates the output folder (with its parents) where it is missing.
void ProvideFolder(const std::string& folder) {
    std::error_code ec;
    fs::create_directories(fs::u8path(folder), ec);
    if (!fs::is_directory(fs::u8path(folder)))
        throw std::runtime_error(folder + ": cannot be created as a folder" + (ec ? ": " + ec.message() : ""));
}

// The identities of the inputs that exist, which no output may be.
std::vector<TFileIdentity> InputIdentities(const std::vector<std::string>& files) {
    std::vector<TFileIdentity> identities;
    for (const std::string& file : files) {
        TFileFacts facts;
        try {
            if (file != StandardStreamName && FindFile(file, facts)) identities.push_back(facts.Identity);
        } catch (const std::exception&) {
            // The item's own run reports it.
        }
    }
    return identities;
}

// The items of a command writing one output per input; `nameFor` gives an output beside its input.
template <class TNameFor>
std::vector<TBatchItem> ItemsFor(const std::vector<std::string>& files, const TOutputPlace& place, TNameFor nameFor) {
    std::vector<TBatchItem> items;
    for (const std::string& file : files) {
        std::string output = place.Output;
        if (output.empty() && file == StandardStreamName) output = StandardStreamName;
        if (output.empty()) output = place.Folder.empty() ? nameFor(file) : NameInFolder(place.Folder, nameFor(file));
        items.push_back(TBatchItem{file, output});
    }
    return items;
}

TBatchSettings SettingsFor(const char* command, const std::vector<TBatchItem>& items, const TJobOptions& options) {
    TBatchSettings settings;
    settings.Command = command;
    settings.Workers = std::max(1u, std::min<unsigned>(options.Threads, static_cast<unsigned>(items.size())));
    // Outputs that share standard output follow each other in the order given.
    settings.InOrder = std::any_of(items.begin(), items.end(),
                                   [](const TBatchItem& item) { return item.Output == StandardStreamName; });
    settings.Progress = options.Progress;
    settings.Verbosity = options.Verbosity;
    return settings;
}

int RunWritingCommand(const char* command, const std::vector<TBatchItem>& items, const TOutputPlace& place,
                      const TJobOptions& options, const TBatchJob& job) {
    try {
        if (!place.Folder.empty()) ProvideFolder(place.Folder);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lzh: %s\n", e.what());
        return 1;
    }
    return RunBatch(items, SettingsFor(command, items, options), job);
}

// The facts an output copies: those of a named input; standard input has none to give.
const TFileFacts& SourceFacts(const TBatchItem& item, const TInputFile& in) {
    static const TFileFacts none;
    return item.Input == StandardStreamName ? none : in.Facts();
}

void RefuseTerminalInput(const TInputFile& in, bool force) {
    if (in.Facts().Terminal && !force)
        throw std::runtime_error(in.Name() + ": compressed data not read from a terminal (use --force to force)");
}

std::string TrailingWarning(const TInputFile& in, const TDecodeResult& result) {
    if (result.TrailingBytes == 0) return "";
    return in.Name() + ": decompression OK, trailing garbage ignored (" + std::to_string(result.TrailingBytes) +
           " bytes after the stream's end)";
}

}  // namespace

int PackCommand(const std::vector<std::string>& files, const TOutputPlace& place, const TJobOptions& options,
                bool greedy) {
    const std::vector<TFileIdentity> inputs = InputIdentities(files);
    const std::vector<TBatchItem> items = ItemsFor(files, place, PackedNameFor);
    const unsigned workers = SettingsFor("pack", items, options).Workers;
    // Threads that the files worked on at once leave over go into each file.
    const unsigned threadsPerFile = std::max(1u, options.Threads / workers);
    const auto pack = [&](const TBatchItem& item, std::atomic<std::uint64_t>& consumed) {
        TInputFile in(item.Input);
        if (!in.SizeKnown()) in.Spool(static_cast<std::uint64_t>(lzh::MaxOriginalSize));
        if (in.KnownSize() > static_cast<std::uint64_t>(lzh::MaxOriginalSize))
            throw std::runtime_error(in.Name() + ": larger than the format's limit of 2,147,483,647 bytes");
        if (item.Output == StandardStreamName && !options.Force && StandardOutputIsTerminal())
            throw std::runtime_error("stdout: compressed data not written to a terminal (use --force to force)");
        const std::unique_ptr<lzh_encoder, TEncoderFree> encoder(lzh_encoder_new());
        if (!encoder) throw std::bad_alloc();
        lzh_encoder_set_parse(encoder.get(), greedy ? LZH_PARSE_GREEDY : LZH_PARSE_COST_BASED);
        lzh_encoder_set_threads(encoder.get(), threadsPerFile);
        TOutputFile out(item.Output, options.Force, inputs);
        EncodeStream(*encoder, in, &out, consumed);
        out.Commit(SourceFacts(item, in));
        return TItemReport{in.Name() + " -> " + out.Name() + Figures(in.KnownSize(), out.BytesWritten()), ""};
    };
    return RunWritingCommand("pack", items, place, options, pack);
}

int UnpackCommand(const std::vector<std::string>& files, const TOutputPlace& place, const TJobOptions& options) {
    const std::vector<TFileIdentity> inputs = InputIdentities(files);
    const auto unpack = [&](const TBatchItem& item, std::atomic<std::uint64_t>& consumed) {
        TInputFile in(item.Input);
        RefuseTerminalInput(in, options.Force);
        const auto decoder = NewDecoder();
        TOutputFile out(item.Output, options.Force, inputs);
        const TDecodeResult result = DecodeStream(*decoder, in, &out, consumed);
        out.Commit(SourceFacts(item, in));
        return TItemReport{in.Name() + " -> " + out.Name() + Figures(lzh_decode_stream_input_used(decoder.get()),
                                                                     result.OutputSize),
                           TrailingWarning(in, result)};
    };
    const auto sameName = [](const std::string& file) { return file; };
    return RunWritingCommand("unpack", ItemsFor(files, place, sameName), place, options, unpack);
}

int TestCommand(const std::vector<std::string>& files, const TJobOptions& options) {
    std::vector<TBatchItem> items;
    for (const std::string& file : files) items.push_back(TBatchItem{file, ""});
    return RunBatch(items, SettingsFor("test", items, options),
                    [&](const TBatchItem& item, std::atomic<std::uint64_t>& consumed) {
                        TInputFile in(item.Input);
                        RefuseTerminalInput(in, options.Force);
                        const auto decoder = NewDecoder();
                        const TDecodeResult result = DecodeStream(*decoder, in, nullptr, consumed);
                        return TItemReport{in.Name() + ": OK (" + std::to_string(result.OutputSize) + " bytes)",
                                           TrailingWarning(in, result)};
                    });
}

int InfoCommand(const std::vector<std::string>& files) {
    // Written straight to standard output, so that a failed write is seen, with its reason, at once.
    TOutputFile out(StandardStreamName, false, {});
    int status = 0;
    for (const std::string& file : files) {
        std::string line;
        try {
            // The header is all that is checked; the stored size is the input's.
            TInputFile in(file);
            std::uint8_t header[lzh::HeaderSize];
            std::size_t got = 0;
            for (std::size_t n; got < sizeof header && (n = in.Read(header + got, sizeof header - got)) > 0;) got += n;
            const long long originalSize = lzh_original_size(header, got);
            if (originalSize < 0) throw std::runtime_error(in.Name() + ": not in the LZH format (no \"!HZL\" header)");
            std::uint64_t stored = in.KnownSize();
            if (!in.SizeKnown()) {
                stored = got;
                std::uint8_t rest[65536];
                for (std::size_t n; (n = in.Read(rest, sizeof rest)) > 0;) stored += n;
            }
            char figures[128];
            std::snprintf(figures, sizeof figures, ": signature !HZL, OriginalSize %lld, stored %llu bytes, ratio %.1f%%\n",
                          originalSize, static_cast<unsigned long long>(stored),
                          Percent(static_cast<double>(stored), static_cast<double>(originalSize)));
            line = in.Name() + figures;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "lzh: %s\n", e.what());
            status = 1;
            continue;
        }
        out.Write(line.data(), line.size());
    }
    return status;
}

}  // namespace lzhtool
