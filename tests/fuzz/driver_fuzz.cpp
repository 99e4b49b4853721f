// The file driver on arbitrary input files. Each input is written to a file
// and decompressed over an older output file; the result must match what the
// header checks and the literal reference decoder say of the same bytes:
// on success the output holds exactly OriginalSize bytes, the reference's;
// on failure the error is the expected one, the older output is as it was and
// nothing else is left in the folder. Either way the input is closed again
// afterwards.
//
// The files live on a memory file system where the machine has one: the target
// is about what the driver does with files, not about the disk, and a disk's
// file system makes every run wait for its create, truncate and delete.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "lzh/decompress/decoder_messages.h"
#include "lzh/bootstrap/driver.h"
#include "lzh/common/errors.h"
#include "lzh/fileio/file_io.h"
#include "lzh/common/format.h"
#include "lzh/common/header.h"
#include "lzh/decompress/messages.h"
#include "reference/literal_decoder.h"
#include "support/files.h"
#include "support/memory_procs.h"

namespace {

using testsupport::TBytes;
// The reference's reading of the bitstream, one byte per call.
using TReferenceStreams = testsupport::TMemoryProcs;

// What the driver must do with a file: the error it raises (class and message,
// empty for success) and, on success, the output.
struct TExpected {
    std::string Error;
    TBytes Output;
};

// The target's own folder for the whole process, removed at its end.
class TScratchFolder {
   public:
    TScratchFolder() {
        std::error_code ec;
        const std::filesystem::path memory = "/dev/shm";
        const std::filesystem::path base =
            std::filesystem::is_directory(memory, ec) ? memory : std::filesystem::temp_directory_path();
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        Path = base / ("lzh-driver-fuzz-" + std::to_string(stamp));
        std::filesystem::create_directories(Path);
    }
    ~TScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(Path, ec);
    }
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    std::string operator/(const std::string& name) const { return (Path / name).string(); }
    const std::filesystem::path& path() const { return Path; }

   private:
    std::filesystem::path Path;
};

std::string Describe(const lzh::ELibraryError& e) { return std::string(e.ClassName()) + ": " + e.what(); }

TExpected ExpectedFor(const std::uint8_t* data, std::size_t size) {
    const std::string readError = "ELzrw1Exception: " + lzh::ReadCountMessage(lzh::InFileName);
    const std::string notCompressed = "ELzrw1Exception: " + lzh::NotCompressedMessage(lzh::InFileName);
    if (size < lzh::SignatureSize) return {readError, {}};
    if (static_cast<std::uint32_t>(lzh::ReadLittleEndian32(data)) != lzh::LzhSignature) return {notCompressed, {}};
    if (size < lzh::HeaderSize) return {readError, {}};
    const std::int32_t originalSize = lzh::ReadLittleEndian32(data + lzh::SignatureSize);
    if (originalSize < 0) return {notCompressed, {}};
    TReferenceStreams::Reset(TBytes(data + lzh::HeaderSize, data + size));
    try {
        reference::LiteralDecodeLzhStream(originalSize, TReferenceStreams::Read, TReferenceStreams::Write);
    } catch (const lzh::ELibraryError& e) {
        return {Describe(e), {}};
    }
    return {"", TReferenceStreams::Out};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const TScratchFolder dir;
    lzh::InFileName = dir / "Setup.ex_";
    lzh::OutFileName = dir / "Setup.exe";
    testsupport::WriteFile(lzh::InFileName, TBytes(data, data + size));
    testsupport::WriteFile(lzh::OutFileName, testsupport::Text("older output"));

    std::string error;
    try {
        fuzzsupport::Require(lzh::DecompressLzhFile() == 1, "DecompressLzhFile returns 1 when it returns");
    } catch (const lzh::ELibraryError& e) {
        error = Describe(e);
    }

    const TExpected expected = ExpectedFor(data, size);
    fuzzsupport::Require(error == expected.Error,
                         [&] { return "error \"" + error + "\", expected \"" + expected.Error + "\""; });
    if (error.empty()) {
        const TBytes output = testsupport::ReadFile(lzh::OutFileName);
        fuzzsupport::Require(
            output.size() == static_cast<std::size_t>(lzh::ReadLittleEndian32(data + lzh::SignatureSize)),
            "a decompression that succeeds writes exactly OriginalSize bytes");
        fuzzsupport::Require(output == expected.Output, "the output differs from the reference decoding");
    } else {
        fuzzsupport::Require(testsupport::ReadFile(lzh::OutFileName) == testsupport::Text("older output") &&
                                 testsupport::FolderNames(dir.path()).size() == 2,
                             "a failed decompression changes the earlier output or leaves a file behind");
    }
    const lzh::fileio::TFileHandle input = lzh::fileio::FileOpenRead(lzh::InFileName);
    fuzzsupport::Require(input != lzh::fileio::InvalidHandle, "the driver leaves the input open");
    lzh::fileio::FileClose(input);
    return 0;
}
