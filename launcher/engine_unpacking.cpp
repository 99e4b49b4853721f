#include "launcher/engine_unpacking.h"

#include "launcher/payload_table.h"
#include "lzh/bootstrap/driver.h"
#include "lzh/common/errors.h"
#include "lzh/decompress/messages.h"
#include "runtime/errors.h"

namespace launcher {

namespace {

lzh::fileio::TFileHandle AsLzhHandle(HANDLE handle) { return reinterpret_cast<lzh::fileio::TFileHandle>(handle); }

std::vector<std::uint8_t> ReadBack(HANDLE file, std::uint64_t size) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    DWORD read = 0;
    const LARGE_INTEGER start = {};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN) ||
        !ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) || read != bytes.size())
        return {};
    return bytes;
}

}  // namespace

TUnpackedEngine UnpackSetupEngine(const TExtractionFolder& folder) {
    lzh::InFileName = folder.PathOf(SetupEngineRow.FileName);
    lzh::OutFileName = folder.PathOf(SetupEngineFileName);
    // Read access only and no sharing, as the decompressor opens its input.
    const TOwnedHandle input = folder.OpenFile(SetupEngineRow.FileName, GENERIC_READ, 0);
    if (!input.IsValid()) throw lzh::ELzrw1Exception(lzh::InputNotFoundMessage(lzh::InFileName));
    TOwnedHandle output;
    try {
        output = folder.CreateFile(SetupEngineFileName, true);
    } catch (const runtime::EFCreateError&) {
        throw lzh::ELzrw1Exception(lzh::OutputNotCreatedMessage(lzh::OutFileName));
    }
    TUnpackedEngine engine;
    try {
        lzh::DecompressLzhBetween(AsLzhHandle(input.Get()), AsLzhHandle(output.Get()));
        if (!QueryEntry(output.Get(), engine.Identity))
            throw lzh::ELzrw1Exception(lzh::WriteMessage(lzh::OutFileName));
    } catch (...) {
        RemoveWhenClosed(output.Get());
        throw;
    }
    // Kept for recognising this run's Setup.exe in a folder moved aside later; not needed to go on.
    engine.Bytes = ReadBack(output.Get(), engine.Identity.Size);
    return engine;
}

}  // namespace launcher
