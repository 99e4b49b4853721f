#include "launcher/engine_unpacking.h"

#include <string>

#include "launcher/safe_extraction/safety_error.h"
#include "lzh/bootstrap/driver.h"
#include "payload_table/payload_table.h"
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

std::string HeldMessage(const std::string& path) {
    return "Die Datei " + path +
           " ist von einem anderen Programm ohne Lesefreigabe ge\u00f6ffnet; das Setup-Programm l\u00e4sst sich "
           "nicht entpacken. Bitte dieses Programm schlie\u00dfen und das Setup erneut starten.";
}

}  // namespace

TEntryInfo UnpackSetupEngine(const TExtractionFolder& folder) {
    lzh::InFileName = folder.PathOf(SetupEngineRow.FileName);
    lzh::OutFileName = folder.PathOf(SetupEngineFileName);
    // Read access, shared for reading only: nobody can write the file while it
    // is unpacked (nobody unelevated could anyway), and a program that reads
    // the folder does not stop the run.
    DWORD error = ERROR_SUCCESS;
    const TOwnedHandle input = folder.OpenFile(SetupEngineRow.FileName, GENERIC_READ, FILE_SHARE_READ, error);
    if (!input.IsValid() && error == ERROR_SHARING_VIOLATION) throw EEngineStartError(HeldMessage(lzh::InFileName));
    // Any other failure to open is the decompressor's to report, in its words.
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
