// make_payload: writes the 23 files of a bootstrapper payload, named as the
// payload table names them, with Setup.ex_ holding a given setup engine.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "lzh/common/format.h"
#include "lzh/common/header.h"
#include "lzh/compress/encoder.h"
#include "payload_content.h"
#include "payload_table/payload_table.h"
#include "tools/common/whole_file.h"

namespace {

using payload::TBytes;

// Sizes of the shipped payload, per row: the stored size, and for LZH files
// the unpacked size of the header. Used to measure the extraction at full size.
struct TShippedSize {
    std::size_t Stored;
    std::int32_t Unpacked;
};
constexpr TShippedSize ShippedSizes[] = {
    {7339507, 18752000},
    {5637972, 15042048},
    {5243969, 13044720},
    {2215894, 5588472},
    {3662238, 9116904},
    {1090973, 2167096},
    {1428381, 3261776},
    {2829383, 5010768},
    {8767924, 17733456},
    {645761, 1787216},
    {2101159, 2103663},
    {101172, 0},
    {2463, 0},
    {6111, 0},
    {970, 0},
    {7734293, 8628461},
    {4802413, 10562874},
    {11661396, 23466654},
    {192798, 335840},
    {4741780, 8062976},
    {31191, 63488},
    {301440, 556008},
    {922, 0},
};
static_assert(std::size(ShippedSizes) == launcher::PayloadRowCount, "one size per payload row");

bool IsCompressedName(const std::string& name) { return !name.empty() && name.back() == '_'; }

// The name a member is installed under: its packed name has the last letter of
// the extension replaced by "_", which cannot be undone without knowing the kind.
std::string InstalledName(const std::string& stored) {
    static const std::pair<const char*, const char*> extensions[] = {
        {".ex_", ".exe"}, {".dl_", ".dll"}, {".da_", ".dat"}, {".hl_", ".hlp"}};
    for (const auto& [packed, installed] : extensions) {
        const std::size_t length = std::strlen(packed);
        if (stored.size() > length && stored.compare(stored.size() - length, length, packed) == 0)
            return stored.substr(0, stored.size() - length) + installed;
    }
    throw std::runtime_error("no installed name is known for " + stored);
}

void WriteWholeFile(const std::filesystem::path& path, const TBytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

TBytes Pack(const TBytes& data) { return lzh::EncodeLzh(data.data(), data.size()); }

// An LZH header for `unpacked` bytes followed by filler up to `stored` bytes:
// the right size and signature, for a file that nothing unpacks.
TBytes HeaderAndFiller(unsigned seed, std::size_t stored, std::int32_t unpacked) {
    TBytes bytes = payload::Filler(seed, stored);
    lzh::WriteLittleEndian32(bytes.data(), lzh::LzhSignature);
    lzh::WriteLittleEndian32(bytes.data() + lzh::SignatureSize, static_cast<std::uint32_t>(unpacked));
    return bytes;
}

// The plain rows are files of their kinds; at shipped size they are filled up
// with blanks after their content, which readers of each kind skip.
TBytes PlainFile(const std::string& name, const std::vector<payload::TListedMember>& listed) {
    if (name == "GalleryGuide.pdf") return payload::GuidePdf();
    if (name == "Notes.txt") return payload::NotesText();
    if (name == "Terms.txt") return payload::TermsText();
    if (name == "regdata.dat") return payload::RegistryData();
    if (name == "Setup.lst") return payload::SetupList(listed);
    throw std::runtime_error("no content is known for the plain file " + name);
}

void PadTo(TBytes& bytes, std::size_t size, std::uint8_t fill) {
    if (bytes.size() < size) bytes.resize(size, fill);
}

struct TOptions {
    std::string OutDir;
    std::string Engine;
    bool DamagedEngine = false;
    std::string DamagedMember;
    std::string OriginalsDir;
    bool ShippedSize = false;
};

int MakePayload(const TOptions& options) {
    const std::filesystem::path outDir(options.OutDir);
    std::filesystem::create_directories(outDir);
    // Setup.lst lists the LZH members before the setup engine's own two rows:
    // the files the engine installs.
    std::vector<payload::TListedMember> listed;
    for (std::size_t row = 0; row + 2 < launcher::PayloadRowCount; ++row) {
        const std::string name = launcher::PayloadTable[row].FileName;
        if (IsCompressedName(name)) listed.push_back({name, InstalledName(name)});
    }
    const auto isListed = [&](const std::string& name) {
        return std::any_of(listed.begin(), listed.end(),
                           [&](const payload::TListedMember& member) { return member.StoredName == name; });
    };
    if (!options.DamagedMember.empty() && !isListed(options.DamagedMember))
        throw std::runtime_error(options.DamagedMember + " is not a member that Setup.lst lists");
    if (!options.OriginalsDir.empty()) std::filesystem::create_directories(options.OriginalsDir);

    std::size_t total = 0;
    for (std::size_t row = 0; row < launcher::PayloadRowCount; ++row) {
        const std::string name = launcher::PayloadTable[row].FileName;
        const unsigned seed = static_cast<unsigned>(row + 1);
        TBytes bytes;
        if (&launcher::PayloadTable[row] == &launcher::SetupEngineRow) {
            bytes = Pack(toolfiles::ReadWholeFile(options.Engine));
            // Cut in the middle of its bitstream: the decoder runs out of data.
            if (options.DamagedEngine) bytes.resize(bytes.size() / 2);
            // Bytes after the bitstream are never read by the decoder.
            if (options.ShippedSize) PadTo(bytes, ShippedSizes[row].Stored, 0);
        } else if (IsCompressedName(name)) {
            if (options.ShippedSize) {
                bytes = HeaderAndFiller(seed, ShippedSizes[row].Stored, ShippedSizes[row].Unpacked);
            } else {
                const TBytes content = payload::SampleContent(seed, 1024 * (2 + row % 5));
                bytes = Pack(content);
                if (!options.OriginalsDir.empty() && isListed(name))
                    WriteWholeFile(std::filesystem::path(options.OriginalsDir) / InstalledName(name), content);
            }
            if (name == options.DamagedMember) bytes.resize(bytes.size() / 2);
        } else {
            bytes = PlainFile(name, listed);
            if (options.ShippedSize) PadTo(bytes, ShippedSizes[row].Stored, ' ');
        }
        WriteWholeFile(outDir / name, bytes);
        total += bytes.size();
    }
    std::printf("make_payload: %zu files, %zu bytes in %s\n", launcher::PayloadRowCount, total, options.OutDir.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Writes the 23 files of a bootstrapper payload into OUTDIR, Setup.ex_ holding ENGINE packed."};
    TOptions options;
    app.add_option("OUTDIR", options.OutDir, "folder to write the payload into (created if missing)")->required();
    app.add_option("--engine", options.Engine, "the setup engine program to pack as Setup.ex_")->required();
    app.add_flag("--damaged-engine", options.DamagedEngine, "cut Setup.ex_ short, so that it does not unpack");
    app.add_option("--damaged-member", options.DamagedMember,
                   "cut this member of Setup.lst short (like --damaged-engine), so that it does not unpack");
    auto* originals = app.add_option("--originals", options.OriginalsDir,
                                     "also write each member of Setup.lst unpacked into this folder, under "
                                     "its installed name (created if missing)");
    app.add_flag("--shipped-size", options.ShippedSize,
                 "give every file the size of the shipped payload (70,540,110 bytes in all; LZH files other "
                 "than Setup.ex_ then hold only a header and filler)")
        ->excludes(originals);
    CLI11_PARSE(app, argc, argv);
    try {
        return MakePayload(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_payload: %s\n", e.what());
        return 1;
    }
}
