#include "launcher/engine_unpacking.h"

#include "launcher/safe_extraction/safety_error.h"
#include "lzh/bootstrap/driver.h"
#include "lzh/common/errors.h"
#include "lzh/decompress/messages.h"
#include "payload_table/payload_table.h"
#include "runtime/errors.h"

namespace launcher {

namespace {

lzh::fileio::TFileHandle AsLzhHandle(HANDLE handle) { return reinterpret_cast<lzh::fileio::TFileHandle>(handle); }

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
