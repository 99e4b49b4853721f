#include "launcher/engine_unpacking.h"

#include "lzh/bootstrap/driver.h"
#include "lzh/common/errors.h"
#include "lzh/decompress/messages.h"
#include "payload_table/payload_table.h"
#include "runtime/errors.h"

namespace launcher {

namespace {

lzh::fileio::TFileHandle AsLzhHandle(HANDLE handle) { return reinterpret_cast<lzh::fileio::TFileHandle>(handle); }

}  // namespace

TEntryInfo UnpackSetupEngine(const TExtractionFolder& folder) {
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
    TEntryInfo written;
    try {
        lzh::DecompressLzhBetween(AsLzhHandle(input.Get()), AsLzhHandle(output.Get()));
        if (!QueryEntry(output.Get(), written))
            throw lzh::ELzrw1Exception(lzh::WriteMessage(lzh::OutFileName));
    } catch (...) {
        RemoveWhenClosed(output.Get());
        throw;
    }
    return written;
}

}  // namespace launcher
