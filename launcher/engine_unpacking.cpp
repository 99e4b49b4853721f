#include "launcher/engine_unpacking.h"

#include <string>

#include "launcher/payload_table.h"
#include "launcher/safe_extraction/safety_error.h"
#include "lzh/bootstrap/driver.h"
#include "runtime/errors.h"

namespace launcher {

namespace {

lzh::fileio::TFileHandle AsLzhHandle(const TOwnedHandle& handle) {
    return handle.IsValid() ? reinterpret_cast<lzh::fileio::TFileHandle>(handle.Get()) : lzh::fileio::InvalidHandle;
}

// The new Setup.exe, or no handle when it cannot be created: the unpacking
// reports that in the decompressor's words.
TOwnedHandle CreateEngineFile(const TExtractionFolder& folder) {
    try {
        return folder.CreateFile(SetupEngineFileName, true);
    } catch (const runtime::EFCreateError&) {
        return TOwnedHandle();
    }
}

std::string NotIdentifiedMessage(const std::string& path, DWORD error) {
    return "Die Datei " + path + " l\u00e4sst sich nicht bestimmen: Fehler " + std::to_string(error) + ".";
}

}  // namespace

TEntryInfo UnpackSetupEngine(const TExtractionFolder& folder) {
    lzh::InFileName = folder.PathOf(SetupEngineRow.FileName);
    lzh::OutFileName = folder.PathOf(SetupEngineFileName);
    // Read access only and no sharing, as the decompressor opens its input; the
    // output is created only when the input opened.
    const TOwnedHandle input = folder.OpenFile(SetupEngineRow.FileName, GENERIC_READ, 0);
    TOwnedHandle output;
    if (input.IsValid()) output = CreateEngineFile(folder);
    TEntryInfo written;
    try {
        lzh::DecompressLzhBetween(AsLzhHandle(input), AsLzhHandle(output));
        if (!QueryEntry(output.Get(), written))
            throw EUnsafeExtractionError(NotIdentifiedMessage(lzh::OutFileName, GetLastError()));
    } catch (...) {
        if (output.IsValid()) RemoveWhenClosed(output.Get());
        throw;
    }
    return written;
}

}  // namespace launcher
