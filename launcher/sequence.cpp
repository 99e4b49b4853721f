#include "launcher/sequence.h"

#include <windows.h>

#include "launcher/common/paths.h"
#include "launcher/engine_unpacking.h"
#include "launcher/extraction.h"
#include "launcher/safe_extraction/base_folder.h"
#include "launcher/safe_extraction/dll_search.h"
#include "launcher/safe_extraction/earlier_runs_cleanup.h"
#include "launcher/safe_extraction/engine_start.h"
#include "launcher/safe_extraction/extraction_folder.h"
#include "launcher/safe_extraction/held_file.h"
#include "launcher/safe_extraction/safety_error.h"
#include "payload_table/payload_table.h"

namespace launcher {

namespace {

void Title(runtime::TApplication& application) {
    application.Initialize();
    // Titled before anything else, so the taskbar names the program during the whole extraction.
    application.SetTitle(AppTitle);
}

// Starts the engine while Setup.exe is held as the file just written, and
// leaves the folders held by the engine itself for as long as it runs. An
// engine that cannot take the hold over is stopped before it does anything
// that matters: it has only just been created.
void StartHoldingTheFolder(const TExtractionFolder& folder, const TEntryInfo& engine) {
    const THeldFile setupEngine(folder, SetupEngineFileName, engine);
    const TOwnedHandle process = StartSetupEngine(folder.PathOf(SetupEngineFileName), folder.Path());
    try {
        folder.HandOverTo(process.Get());
    } catch (...) {
        TerminateProcess(process.Get(), 1);
        throw;
    }
}

}  // namespace

void RunLauncher(runtime::TApplication& application) {
    Title(application);

    // The machine's temporary folder, never one a user names; in it a new,
    // protected folder of this run, held until the setup engine takes it over:
    // the files below are written into this very folder, and nobody
    // unelevated can add, change or remove one, or redirect its path.
    const TBaseFolder base;
    const TExtractionFolder folder(base);
    CleanUpEarlierRuns(base, folder);

    for (const PayloadEntry& row : PayloadTable)
        ExtractResourceToFile(PayloadResourceType, row.ResourceName, folder, row.FileName);

    // A failed unpacking stops the run: nothing is started.
    const TEntryInfo engine = UnpackSetupEngine(folder);
    StartHoldingTheFolder(folder, engine);

    application.Run();
}

void RefuseToRunWithoutDllSearchRestriction(runtime::TApplication& application) {
    Title(application);
    throw EUnsafeExtractionError(DllSearchNotRestrictedMessage());
}

}  // namespace launcher
