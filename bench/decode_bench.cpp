// Decode throughput in MB/s of output (10^6 bytes per second), the median of
// several runs, for the library's decoder beside the literal reference decoder
// (over memory-backed procedures, and over the block layer's procedures and
// files as the program first ran it) and a memcpy of the same number of bytes,
// all measured in the same run.
//
// Corpus: real 32-bit Windows executables packed with the library's compressor
// (by default the first DLLs by sorted name of Wine's i386 folder up to a size
// budget), and the decoder's worst case among the shared vectors: a stream of
// random bits, where every symbol is rare and the tree stays deep.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "lzh.h"
#include "lzh/decompress/block_io.h"
#include "lzh/decompress/decoder.h"
#include "lzh/decompress/decompressor.h"
#include "lzh/bootstrap/driver.h"
#include "lzh/compress/encoder.h"
#include "lzh/fileio/file_io.h"
#include "lzh/common/format.h"
#include "lzh/common/header.h"
#include "reference/literal_decoder.h"
#include "tools/common/whole_file.h"

namespace {

namespace fs = std::filesystem;
using TBytes = std::vector<std::uint8_t>;

constexpr const char* DefaultCorpusDir = "/usr/lib/i386-linux-gnu/wine/i386-windows";
constexpr const char* DefaultWorstCase = "gen39_t180000.lzh";

struct TMember {
    std::string Name;
    TBytes Packed;  // a whole LZH file, header included
    TBytes Plain;   // what it decodes to
    std::string PackedPath;
};

struct TSet {
    std::string Title;
    std::vector<TMember> Members;
    std::size_t PlainBytes() const {
        std::size_t n = 0;
        for (const TMember& m : Members) n += m.Plain.size();
        return n;
    }
    std::size_t PackedBytes() const {
        std::size_t n = 0;
        for (const TMember& m : Members) n += m.Packed.size();
        return n;
    }
};

void WriteAll(const fs::path& path, const TBytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

bool IsLzhFile(const TBytes& bytes) {
    return bytes.size() >= lzh::HeaderSize &&
           static_cast<std::uint32_t>(lzh::ReadLittleEndian32(bytes.data())) == lzh::LzhSignature;
}

// Memory-backed procedures with the per-byte BlockIoProc interface, as the
// decoder's other callers use it.
struct TMemoryProcs {
    static inline const std::uint8_t* In = nullptr;
    static inline std::size_t InSize = 0;
    static inline std::size_t InPos = 0;
    static inline std::uint8_t* Out = nullptr;
    static inline std::size_t OutSize = 0;
    static inline std::size_t OutPos = 0;

    static void Read(std::uint8_t* buffer, std::uint16_t, std::uint16_t& actual) {
        actual = 0;
        if (InPos < InSize) {
            *buffer = In[InPos++];
            actual = 1;
        }
    }
    static void Write(std::uint8_t* buffer, std::uint16_t count, std::uint16_t& actual) {
        if (OutPos < OutSize) Out[OutPos] = *buffer;
        ++OutPos;
        actual = count;
    }
};

using TDecodeFn = void (*)(std::int32_t, lzh::BlockIoProc, lzh::BlockIoProc);

void ReferenceDecode(std::int32_t size, lzh::BlockIoProc read, lzh::BlockIoProc write) {
    reference::LiteralDecodeLzhStream(size, read, write);
}

// Decodes every member through the procedures into `out` and checks the bytes.
void DecodeThroughProcs(const TSet& set, TDecodeFn decode, TBytes& out) {
    for (const TMember& m : set.Members) {
        out.resize(m.Plain.size());
        TMemoryProcs::In = m.Packed.data() + lzh::HeaderSize;
        TMemoryProcs::InSize = m.Packed.size() - lzh::HeaderSize;
        TMemoryProcs::InPos = 0;
        TMemoryProcs::Out = out.data();
        TMemoryProcs::OutSize = out.size();
        TMemoryProcs::OutPos = 0;
        decode(lzh::ReadLittleEndian32(m.Packed.data() + lzh::SignatureSize), TMemoryProcs::Read, TMemoryProcs::Write);
        if (TMemoryProcs::OutPos != m.Plain.size() || out != m.Plain)
            throw std::runtime_error("wrong output for " + m.Name);
    }
}

// The program's path: the file driver from a packed file to an output file.
void DecodeThroughDriver(const TSet& set, const fs::path& scratch) {
    for (const TMember& m : set.Members) {
        lzh::InFileName = m.PackedPath;
        lzh::OutFileName = (scratch / "out.bin").string();
        lzh::DecompressLzhFile();
    }
}

// The library's memory form: the packed file in memory, decoded into a buffer
// of the header's size through the block buffers (checked).
void DecodeThroughBuffer(const TSet& set, TBytes& out) {
    lzh::TDecompressor decompressor;
    for (const TMember& m : set.Members) {
        out.resize(m.Plain.size());
        out.resize(decompressor.DecompressMemory(m.Packed.data(), m.Packed.size(), out.data(), out.size(), m.Name,
                                                 "memory"));
        if (out != m.Plain) throw std::runtime_error("wrong output for " + m.Name);
    }
}

// The C streaming form: the packed file in pieces of StreamPiece bytes, the
// output into room of the same size, appended to `out` (checked).
constexpr std::size_t StreamPiece = 65536;

void DecodeThroughStream(const TSet& set, TBytes& out) {
    lzh_decoder* const d = lzh_decoder_new();
    if (d == nullptr) throw std::runtime_error("no decoder");
    TBytes room(StreamPiece);
    for (const TMember& m : set.Members) {
        out.clear();
        lzh_decode_stream_begin(d);
        std::size_t fed = 0;
        int finished = 0;
        while (finished == 0) {
            const std::size_t piece = std::min(StreamPiece, m.Packed.size() - fed);
            lzh_in_buffer in{m.Packed.data() + fed, piece, 0};
            lzh_out_buffer to{room.data(), room.size(), 0};
            if (lzh_decode_stream(d, &in, &to, fed + piece == m.Packed.size(), &finished) != LZH_OK)
                throw std::runtime_error(m.Name + ": " + lzh_decoder_message(d));
            fed += in.pos;
            out.insert(out.end(), room.begin(), room.begin() + static_cast<long>(to.pos));
        }
        if (out != m.Plain) throw std::runtime_error("wrong streamed output for " + m.Name);
    }
    lzh_decoder_free(d);
}

// The literal reference decoder driven as the program drove it: the block layer's
// own per-byte procedures over real files, set up as the driver sets them up
// (buffers, handles, the 8 header bytes read directly, the reset, the final
// flush, the output flushed to disk and both files closed).
struct TOpenFiles {
    lzh::TBlockState& Block;
    ~TOpenFiles() {
        if (Block.InHandle != lzh::fileio::InvalidHandle) lzh::fileio::FileClose(Block.InHandle);
        if (Block.OutHandle != lzh::fileio::InvalidHandle) {
            lzh::fileio::FileFlush(Block.OutHandle);
            lzh::fileio::FileClose(Block.OutHandle);
        }
        Block.InHandle = Block.OutHandle = lzh::fileio::InvalidHandle;
        Block.InBuffer = Block.OutBuffer = nullptr;
    }
};

void ReferenceDecodeThroughBlockProcs(const TSet& set, const fs::path& scratch) {
    for (const TMember& m : set.Members) {
        lzh::InFileName = m.PackedPath;
        lzh::OutFileName = (scratch / "out.bin").string();
        TBytes inBuffer(lzh::IoBufferSize), outBuffer(lzh::IoBufferSize);
        lzh::TBlockState& block = lzh::BlockState();
        block.InBuffer = inBuffer.data();
        block.OutBuffer = outBuffer.data();
        block.InHandle = block.OutHandle = lzh::fileio::InvalidHandle;
        const TOpenFiles files{block};
        block.InHandle = lzh::fileio::FileOpenRead(lzh::InFileName);
        block.OutHandle = lzh::fileio::FileCreate(lzh::OutFileName);
        if (block.InHandle == lzh::fileio::InvalidHandle || block.OutHandle == lzh::fileio::InvalidHandle)
            throw std::runtime_error("cannot open " + m.PackedPath + " or its output");
        std::uint8_t header[lzh::HeaderSize] = {};
        lzh::CheckReadCount(lzh::fileio::FileRead(block.InHandle, header, lzh::HeaderSize), lzh::HeaderSize);
        lzh::ResetBlockState();
        reference::LiteralDecodeLzhStream(lzh::ReadLittleEndian32(header + lzh::SignatureSize), lzh::ReadInputBlock,
                                          lzh::WriteOutputBlock);
        std::uint16_t ignored = 0;
        lzh::WriteOutputBlock(nullptr, 0, ignored);
    }
}

void CopyBaseline(const TSet& set, TBytes& out) {
    for (const TMember& m : set.Members) {
        out.resize(m.Plain.size());
        std::memcpy(out.data(), m.Plain.data(), m.Plain.size());
    }
}

double SecondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Which figures to measure; a profiler wants one at a time.
struct TSelection {
    bool Literal = true, LiteralFiles = true, Procs = true, Driver = true, Buffer = true, Stream = true, Copy = true;
};

void MeasureSet(const TSet& set, int runs, const fs::path& scratch, const TSelection& only) {
    const double mb = static_cast<double>(set.PlainBytes()) / 1e6;
    std::printf("\n%s: %zu file(s), %.2f MB output, %.2f MB packed\n", set.Title.c_str(), set.Members.size(), mb,
                static_cast<double>(set.PackedBytes()) / 1e6);
    for (const TMember& m : set.Members) WriteAll(m.PackedPath, m.Packed);

    TBytes out;
    if (only.Driver) {
        DecodeThroughDriver(set, scratch);
        if (toolfiles::ReadWholeFile((scratch / "out.bin").string()) != set.Members.back().Plain)
            throw std::runtime_error("driver output differs");
    }
    if (only.LiteralFiles) {
        ReferenceDecodeThroughBlockProcs(set, scratch);
        if (toolfiles::ReadWholeFile((scratch / "out.bin").string()) != set.Members.back().Plain)
            throw std::runtime_error("reference output through the block procedures differs");
    }

    // The figures take turns within each run, so that a change in the machine's
    // load affects them alike.
    std::vector<double> literalTimes, literalFilesTimes, procsTimes, driverTimes, bufferTimes, streamTimes, copyTimes;
    for (int r = 0; r < runs; ++r) {
        if (only.Literal) literalTimes.push_back(SecondsOf([&] { DecodeThroughProcs(set, ReferenceDecode, out); }));
        if (only.LiteralFiles)
            literalFilesTimes.push_back(SecondsOf([&] { ReferenceDecodeThroughBlockProcs(set, scratch); }));
        if (only.Procs) procsTimes.push_back(SecondsOf([&] { DecodeThroughProcs(set, lzh::DecodeLzhStream, out); }));
        if (only.Driver) driverTimes.push_back(SecondsOf([&] { DecodeThroughDriver(set, scratch); }));
        if (only.Buffer) bufferTimes.push_back(SecondsOf([&] { DecodeThroughBuffer(set, out); }));
        if (only.Stream) streamTimes.push_back(SecondsOf([&] { DecodeThroughStream(set, out); }));
        if (only.Copy) copyTimes.push_back(SecondsOf([&] { CopyBaseline(set, out); }));
    }
    const double literal = Median(literalTimes);
    const double literalFiles = Median(literalFilesTimes);
    const double procs = Median(procsTimes);
    const double driver = Median(driverTimes);
    const double buffer = Median(bufferTimes);
    const double stream = Median(streamTimes);
    const double copy = Median(copyTimes);

    // Two baselines: the literal decoder over memory-backed procedures, and over the
    // block layer's procedures and real files, the way the program ran it.
    std::printf("  %-52s %9s %12s %12s\n", "", "MB/s", "x lit.mem", "x lit.files");
    const auto row = [&](const char* name, double seconds, bool decoder) {
        if (seconds <= 0) return;
        std::printf("  %-52s %9.2f", name, mb / seconds);
        if (decoder) {
            if (literal > 0)
                std::printf(" %12.2f", literal / seconds);
            else
                std::printf(" %12s", "-");
            if (literalFiles > 0) std::printf(" %12.2f", literalFiles / seconds);
        }
        std::printf("\n");
    };
    row("literal reference decoder (per-byte procs, memory)", literal, true);
    row("literal reference decoder (block procs, files)", literalFiles, true);
    row("DecodeLzhStream (per-byte procs, memory)", procs, true);
    row("DecompressLzhFile (the program, files)", driver, true);
    row("TDecompressor::DecompressMemory (memory form)", buffer, true);
    row("lzh_decode_stream (C streaming form, 64 KiB pieces)", stream, true);
    row("memcpy of the same bytes (baseline)", copy, false);
    for (const TMember& m : set.Members) fs::remove(m.PackedPath);
    fs::remove(scratch / "out.bin");
}

// Plain files are packed with the library's compressor; LZH files are taken as
// they are and decoded once for their expected output.
TMember LoadMember(const fs::path& path, const fs::path& scratch, std::size_t index) {
    TMember m;
    m.Name = path.filename().string();
    m.PackedPath = (scratch / ("in" + std::to_string(index) + ".lzh")).string();
    TBytes bytes = toolfiles::ReadWholeFile(path.string());
    if (IsLzhFile(bytes)) {
        m.Packed = std::move(bytes);
        m.Plain.resize(static_cast<std::size_t>(lzh::ReadLittleEndian32(m.Packed.data() + lzh::SignatureSize)));
        TMemoryProcs::In = m.Packed.data() + lzh::HeaderSize;
        TMemoryProcs::InSize = m.Packed.size() - lzh::HeaderSize;
        TMemoryProcs::InPos = 0;
        TMemoryProcs::Out = m.Plain.data();
        TMemoryProcs::OutSize = m.Plain.size();
        TMemoryProcs::OutPos = 0;
        reference::LiteralDecodeLzhStream(static_cast<std::int32_t>(m.Plain.size()), TMemoryProcs::Read,
                                          TMemoryProcs::Write);
    } else {
        m.Plain = std::move(bytes);
        m.Packed = lzh::EncodeLzh(m.Plain.data(), m.Plain.size());
    }
    return m;
}

// The files of a folder by sorted name until their total reaches `budget` bytes.
std::vector<fs::path> SelectByName(const fs::path& dir, const std::string& extension, std::size_t budget) {
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file() && entry.path().extension() == extension) names.push_back(entry.path());
    std::sort(names.begin(), names.end());
    std::vector<fs::path> chosen;
    std::size_t total = 0;
    for (const fs::path& p : names) {
        if (total >= budget) break;
        chosen.push_back(p);
        total += static_cast<std::size_t>(fs::file_size(p));
    }
    return chosen;
}

fs::path DefaultScratch() {
    // fsync of the driver's output is cheap on a RAM disk and says nothing about the decoder elsewhere.
    return fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Decoder throughput beside the literal reference decoder and memcpy, the median of several runs."};
    std::vector<std::string> paths;
    std::string corpusDir = DefaultCorpusDir;
    std::string vectorDir = LZH_BENCH_VECTOR_DIR;
    double budgetMb = 21.0;
    int runs = 5;
    app.add_option("PATH", paths,
                   "files to measure as one corpus: plain files are packed first, LZH files used as they are "
                   "(default: the first DLLs by name in --corpus-dir up to --budget)");
    app.add_option("--corpus-dir", corpusDir, "folder of 32-bit Windows DLLs for the default corpus")
        ->capture_default_str();
    app.add_option("--budget", budgetMb,
                   "MB (10^6 bytes) of the default corpus: DLLs are taken by sorted name until their total reaches it")
        ->capture_default_str();
    app.add_option(
           "--vectors", vectorDir,
           "folder of the shared vectors (worst case: " + std::string(DefaultWorstCase) + "); skipped when missing")
        ->capture_default_str();
    app.add_option("--runs", runs, "runs per figure; the median is printed")
        ->check(CLI::Range(1, 1000))
        ->capture_default_str();
    std::string only;
    app.add_option("--only", only, "measure one figure only (for a profiler)")
        ->check(CLI::IsMember({"literal", "literal-files", "procs", "driver", "buffer", "stream", "memcpy"}));
    CLI11_PARSE(app, argc, argv);
    TSelection selection;
    if (!only.empty())
        selection =
            TSelection{only == "literal", only == "literal-files", only == "procs", only == "driver", only == "buffer",
                       only == "stream", only == "memcpy"};

    try {
        const fs::path scratch =
            fs::path(DefaultScratch()) /
            ("lzh-bench-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(scratch);

        std::vector<fs::path> corpusFiles(paths.begin(), paths.end());
        std::string title = "given files";
        if (corpusFiles.empty()) {
            corpusFiles = SelectByName(corpusDir, ".dll", static_cast<std::size_t>(budgetMb * 1e6));
            title = "DLLs of " + corpusDir + " (first by name, packed by EncodeLzh)";
        }
        std::vector<TSet> sets;
        TSet corpus{title, {}};
        for (std::size_t i = 0; i < corpusFiles.size(); ++i)
            corpus.Members.push_back(LoadMember(corpusFiles[i], scratch, i));
        if (!corpus.Members.empty()) sets.push_back(std::move(corpus));
        const fs::path worst = fs::path(vectorDir) / DefaultWorstCase;
        if (paths.empty() && fs::exists(worst))
            sets.push_back(TSet{"random-bit vector " + worst.filename().string(), {LoadMember(worst, scratch, 0)}});

        std::printf("median of %d runs; MB = 10^6 bytes of output\n", runs);
        for (const TSet& set : sets) MeasureSet(set, runs, scratch, selection);
        fs::remove_all(scratch);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "decode_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
