#include "launcher/sequence.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "launcher/engine_unpacking.h"
#include "launcher/extraction.h"
#include "launcher/paths.h"
#include "launcher/payload_table.h"
#include "launcher/safe_extraction/engine_start.h"
#include "launcher/safe_extraction/extraction_folder.h"
#include "launcher/safe_extraction/held_file.h"
#include "launcher/safe_extraction/moved_aside_cleanup.h"
#include "launcher/safe_extraction/temp_folder.h"
#include "runtime/resource_stream.h"

namespace launcher {

namespace {

// Starts the engine while Setup.exe is held as the file just written, and
// leaves the folder held by the engine itself for as long as it runs. An
// engine that cannot take the hold over is stopped before it does anything
// that matters: it has only just been created.
void StartHoldingTheFolder(const TExtractionFolder& folder, const TUnpackedEngine& engine) {
    const THeldFile setupEngine(folder, SetupEngineFileName, engine.Identity);
    const TOwnedHandle process = StartSetupEngine(folder.PathOf(SetupEngineFileName), folder.Path());
    try {
        folder.HandOverTo(process.Get());
    } catch (...) {
        TerminateProcess(process.Get(), 1);
        throw;
    }
}

// Every file this run wrote, with its bytes, to recognise an earlier run's files.
void CleanUpAfterEarlierRun(const TExtractionFolder& folder, const TUnpackedEngine& engine) {
    if (!folder.MovedAside()) return;
    std::vector<std::unique_ptr<runtime::TResourceStream>> resources;
    std::vector<TWrittenFile> written;
    for (const PayloadEntry& row : PayloadTable) {
        resources.push_back(
            std::make_unique<runtime::TResourceStream>(GetModuleHandleW(nullptr), row.ResourceName, PayloadResourceType));
        written.push_back({row.FileName, resources.back()->Bytes(), resources.back()->Size()});
    }
    if (!engine.Bytes.empty()) written.push_back({SetupEngineFileName, engine.Bytes.data(), engine.Bytes.size()});
    CleanUpMovedAside(folder, written);
}

}  // namespace

void RunLauncher(runtime::TApplication& application) {
    application.Initialize();
    // Titled before anything else, so the taskbar names the program during the whole extraction.
    application.SetTitle(AppTitle);

    const TTempFolder temp(GetTempFolder());
    // New, protected and held until the setup engine takes it over: the files
    // below are written into this very folder, and nobody unelevated can add,
    // change or remove one.
    const TExtractionFolder folder(temp, ExtractionFolderName());

    for (const PayloadEntry& row : PayloadTable)
        ExtractResourceToFile(PayloadResourceType, row.ResourceName, folder, row.FileName);

    // A failed unpacking stops the run: nothing is started.
    const TUnpackedEngine engine = UnpackSetupEngine(folder);
    StartHoldingTheFolder(folder, engine);
    CleanUpAfterEarlierRun(folder, engine);

    application.Run();
}

}  // namespace launcher
