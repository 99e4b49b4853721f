#include "commands.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "failure_words.h"
#include "file_names.h"
#include "folder_walk.h"
#include "lzh.h"
#include "lzh/common/format.h"
#include "stream_codec.h"
#include "system_files.h"

namespace fs = std::filesystem;

namespace lzhtool {

namespace {

// Threads past these parse one file's segments no sooner than its coding
// thread takes them: on 8 CPUs, packing one 150 MB file of executables took
// 21.7 s with 1 thread, 10.0 s with 2, 5.2 s with 4, 3.5 s with 8 and 3.7 s
// with 16, each one more holding about 5 MB (lzh(1), "Threads"). The default stops
// here; -j N gives a file what N leaves over.
constexpr unsigned HelpfulThreadsPerFile = 8;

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
std::vector<TFileIdentity> InputIdentities(const std::vector<TBatchItem>& items) {
    std::vector<TFileIdentity> identities;
    for (const TBatchItem& item : items) {
        TFileFacts facts;
        try {
            if (item.Input != StandardStreamName && FindFile(item.Input, facts)) identities.push_back(facts.Identity);
        } catch (const std::exception&) {
            // The item's own run reports it.
        }
    }
    return identities;
}

// The items of a command writing one output per input; `nameFor` gives an output beside its input.
template <class TNameFor>
std::vector<TBatchItem> ItemsFor(const std::vector<TOperandFile>& files, const TOutputPlace& place, TNameFor nameFor) {
    std::vector<TBatchItem> items;
    for (const TOperandFile& file : files) {
        std::string output = place.Output;
        if (output.empty() && file.Path == StandardStreamName) output = StandardStreamName;
        if (output.empty())
            output = place.Folder.empty() ? nameFor(file.Path) : nameFor(NameBelow(place.Folder, file.Relative));
        items.push_back(TBatchItem{file.Path, output});
    }
    return items;
}

bool ReadsStandardInput(const std::vector<TBatchItem>& items) {
    return std::any_of(items.begin(), items.end(),
                       [](const TBatchItem& item) { return item.Input == StandardStreamName; });
}

bool WritesStandardOutput(const std::vector<TBatchItem>& items) {
    return std::any_of(items.begin(), items.end(),
                       [](const TBatchItem& item) { return item.Output == StandardStreamName; });
}

TBatchSettings SettingsFor(const char* command, const std::vector<TBatchItem>& items, const TJobOptions& options) {
    TBatchSettings settings;
    settings.Command = command;
    settings.Workers = std::max(1u, std::min<unsigned>(options.Threads, static_cast<unsigned>(items.size())));
    // Outputs that share standard output follow each other in the order given.
    settings.InOrder = WritesStandardOutput(items);
    // A line redrawn over text being typed at the terminal would garble it.
    settings.Progress = options.Progress && !(ReadsStandardInput(items) && StandardInputIsTerminal());
    settings.Verbosity = options.Verbosity;
    return settings;
}

// The operands' files; a folder that cannot be read is reported and marks the command failed.
std::vector<TOperandFile> FilesOf(const std::vector<std::string>& operands, const TJobOptions& options,
                                  TFolderChoice choice, bool& failed) {
    std::vector<std::string> errors;
    std::vector<TOperandFile> files = OperandFiles(operands, options.Recursive, choice, errors);
    for (const std::string& error : errors) std::fprintf(stderr, "lzh: %s\n", error.c_str());
    failed = !errors.empty();
    return files;
}

// Packed data on a terminal is refused before anything is read or drawn: the
// terminal would show garbage, or wait for typed data that is never meant.
bool RefusedTerminal(const std::vector<TBatchItem>& items, const TJobOptions& options, bool packs) {
    if (options.Force) return false;
    if (packs && WritesStandardOutput(items) && StandardOutputIsTerminal()) {
        std::fputs("lzh: stdout: compressed data not written to a terminal (use --force to force)\n", stderr);
        return true;
    }
    if (!packs && ReadsStandardInput(items) && StandardInputIsTerminal()) {
        std::fputs("lzh: stdin: compressed data not read from a terminal (use --force to force)\n", stderr);
        return true;
    }
    return false;
}

int CombinedStatus(bool walkFailed, int batchStatus) { return walkFailed ? 1 : batchStatus; }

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

TInputRule InputRuleFor(const TJobOptions& options) {
    return options.Force ? TInputRule::AnyFile : TInputRule::RegularOnly;
}

// The folder of an output in -d DIR: a file found by -r goes where it was below its operand.
void ProvideOutputFolder(const TOutputPlace& place, const TBatchItem& item) {
    if (place.Folder.empty()) return;
    const fs::path parent = fs::u8path(item.Output).parent_path();
    if (!parent.empty()) ProvideFolder(parent.u8string());
}

// The facts an output copies: those of a named input; standard input has none to give.
const TFileFacts& SourceFacts(const TBatchItem& item, const TInputFile& in) {
    static const TFileFacts none;
    return item.Input == StandardStreamName ? none : in.Facts();
}

// --rm: the named input goes once its output is complete, and only when that output is a file that
// keeps the data: after standard output, a device (the null device above all) or a FIFO it stays.
void RemoveInputIfAsked(const TJobOptions& options, const TBatchItem& item) {
    if (!options.RemoveInputs || item.Input == StandardStreamName || item.Output == StandardStreamName) return;
    TFileFacts output;
    if (FindFile(item.Output, output) && output.Regular) RemoveInput(item.Input);
}

// `inputKept`: the warning says that --rm left the input, whose bytes after the stream are nowhere else.
std::string TrailingWarning(const TInputFile& in, const TDecodeResult& result, bool inputKept) {
    if (result.TrailingBytes == 0) return "";
    return in.Name() + ": decompression OK, trailing garbage ignored (" + std::to_string(result.TrailingBytes) +
           " bytes after the stream's end)" + (inputKept ? "; input kept" : "");
}

}  // namespace

int PackCommand(const std::vector<std::string>& files, const TOutputPlace& place, const TJobOptions& options,
                bool greedy) {
    bool walkFailed = false;
    const std::vector<TBatchItem> items =
        ItemsFor(FilesOf(files, options, TFolderChoice::Unpacked, walkFailed), place, PackedNameFor);
    // A folder of -r may stand for many files; one output holds one stream.
    if (!place.Output.empty() && items.size() > 1) {
        const std::string output = place.Output == StandardStreamName ? "stdout" : place.Output;
        std::fprintf(stderr, "lzh: %s: %s files for one output (one stream per output)\n", output.c_str(),
                     std::to_string(items.size()).c_str());
        return 1;
    }
    if (RefusedTerminal(items, options, true)) return 1;
    const std::vector<TFileIdentity> inputs = InputIdentities(items);
    const unsigned workers = SettingsFor("pack", items, options).Workers;
    // Threads that the files worked on at once leave over go into each file.
    unsigned threadsPerFile = std::max(1u, options.Threads / workers);
    if (!options.ThreadsGiven) threadsPerFile = std::min(threadsPerFile, HelpfulThreadsPerFile);
    const auto packFile = [&](const TBatchItem& item, std::atomic<std::uint64_t>& consumed) {
        TInputFile in(item.Input, InputRuleFor(options));
        if (!in.SizeKnown()) in.Spool(static_cast<std::uint64_t>(lzh::MaxOriginalSize));
        if (in.KnownSize() > static_cast<std::uint64_t>(lzh::MaxOriginalSize))
            throw std::runtime_error(in.Name() + ": " + EncodeFault(LZH_ERROR_LIMIT));
        const std::unique_ptr<lzh_encoder, TEncoderFree> encoder(lzh_encoder_new());
        if (!encoder) throw std::bad_alloc();
        lzh_encoder_set_parse(encoder.get(), greedy ? LZH_PARSE_GREEDY : LZH_PARSE_COST_BASED);
        lzh_encoder_set_threads(encoder.get(), threadsPerFile);
        ProvideOutputFolder(place, item);
        TOutputFile out(item.Output, options.Force, inputs);
        EncodeStream(*encoder, in, &out, consumed);
        out.Commit(SourceFacts(item, in));
        return TItemReport{in.Name() + " -> " + out.Name() + Figures(in.KnownSize(), out.BytesWritten()), ""};
    };
    // The input is closed before it is removed: Windows removes no file that is open.
    const auto pack = [&](const TBatchItem& item, std::atomic<std::uint64_t>& consumed) {
        const TItemReport report = packFile(item, consumed);
        RemoveInputIfAsked(options, item);
        return report;
    };
    return CombinedStatus(walkFailed, RunWritingCommand("pack", items, place, options, pack));
}

int UnpackCommand(const std::vector<std::string>& files, const TOutputPlace& place, const TJobOptions& options) {
    bool walkFailed = false;
    const auto sameName = [](const std::string& file) { return file; };
    const std::vector<TBatchItem> items =
        ItemsFor(FilesOf(files, options, TFolderChoice::Packed, walkFailed), place, sameName);
    if (RefusedTerminal(items, options, false)) return 1;
    const std::vector<TFileIdentity> inputs = InputIdentities(items);
    const auto unpackFile = [&](const TBatchItem& item, std::atomic<std::uint64_t>& consumed) {
        TInputFile in(item.Input, InputRuleFor(options));
        const auto decoder = NewDecoder();
        ProvideOutputFolder(place, item);
        TOutputFile out(item.Output, options.Force, inputs);
        const TDecodeResult result = DecodeStream(*decoder, in, &out, consumed);
        out.Commit(SourceFacts(item, in));
        return TItemReport{in.Name() + " -> " + out.Name() + Figures(lzh_decode_stream_input_used(decoder.get()),
                                                                     result.OutputSize),
                           TrailingWarning(in, result, options.RemoveInputs)};
    };
    // As for pack, once the input is closed; not after data after the stream, which only the input holds.
    const auto unpack = [&](const TBatchItem& item, std::atomic<std::uint64_t>& consumed) {
        const TItemReport report = unpackFile(item, consumed);
        if (report.Warning.empty()) RemoveInputIfAsked(options, item);
        return report;
    };
    return CombinedStatus(walkFailed, RunWritingCommand("unpack", items, place, options, unpack));
}

int TestCommand(const std::vector<std::string>& files, const TJobOptions& options) {
    bool walkFailed = false;
    std::vector<TBatchItem> items;
    for (const TOperandFile& file : FilesOf(files, options, TFolderChoice::Packed, walkFailed))
        items.push_back(TBatchItem{file.Path, ""});
    if (RefusedTerminal(items, options, false)) return 1;
    return CombinedStatus(
        walkFailed, RunBatch(items, SettingsFor("test", items, options),
                             [&](const TBatchItem& item, std::atomic<std::uint64_t>& consumed) {
                                 TInputFile in(item.Input, InputRuleFor(options));
                                 const auto decoder = NewDecoder();
                                 const TDecodeResult result = DecodeStream(*decoder, in, nullptr, consumed);
                                 return TItemReport{in.Name() + ": OK (" + std::to_string(result.OutputSize) +
                                                        " bytes)",
                                                    TrailingWarning(in, result, false)};
                             }));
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
            const std::string fault = HeaderFault(header, got);
            if (!fault.empty()) throw std::runtime_error(in.Name() + ": " + fault);
            const long long originalSize = lzh_original_size(header, got);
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
