#include "launcher/sequence.h"

#include <windows.h>

#include "launcher/common/paths.h"
#include "launcher/engine_unpacking.h"
#include "launcher/extraction.h"
#include "launcher/safe_extraction/base_folder.h"
#include "launcher/safe_extraction/dll_search.h"
#include "launcher/safe_extraction/earlier_runs_cleanup.h"
#include "launcher/safe_extraction/engine_command_line.h"
#include "launcher/safe_extraction/engine_environment.h"
#include "launcher/safe_extraction/engine_job.h"
#include "launcher/safe_extraction/engine_start.h"
#include "launcher/safe_extraction/extraction_folder.h"
#include "launcher/safe_extraction/held_file.h"
#include "launcher/safe_extraction/safety_error.h"
#include "payload_table/payload_table.h"
#include "runtime/wide_text.h"

namespace launcher {

namespace {

void Title(runtime::TApplication& application) {
    application.Initialize();
    // Titled before anything else, so the taskbar names the program during the whole extraction.
    application.SetTitle(AppTitle);
}

// The engine's start: Setup.exe of the folder, by the machine's command for
// programs, with everything this process was given after its own name, in
// the extraction folder, with its temporary files in the run's own Temp.
TEngineStart EngineStartIn(const TExtractionFolder& folder) {
    TEngineStart start;
    start.Program = runtime::WideFromUtf8(folder.PathOf(SetupEngineFileName));
    start.CommandLine = ExpandedCommandLine(MachineProgramCommandTemplate(), start.Program,
                                            ArgumentsAfterProgramName(GetCommandLineW()));
    start.Folder = runtime::WideFromUtf8(folder.Path());
    start.Environment = EngineEnvironmentBlock(runtime::WideFromUtf8(folder.TemporaryFolderPath()));
    return start;
}

// Starts the engine while Setup.exe is held as the file just written, and
// gives the engine its own hold on the folders, which lasts even if this
// process is ended by force. The engine is created suspended and let run
// only once it holds them; one that cannot take the hold over, or cannot
// be let run, is ended before its first instruction.
TStartedEngine StartHoldingTheFolder(const TExtractionFolder& folder, const TEntryInfo& engine,
                                     const TEngineStart& start, const TEngineJob& job) {
    const THeldFile setupEngine(folder, SetupEngineFileName, engine);
    TStartedEngine started = StartSetupEngine(start, job);
    try {
        folder.HandOverTo(started.Process.Get());
        ResumeSetupEngine(started);
    } catch (...) {
        TerminateProcess(started.Process.Get(), 1);
        throw;
    }
    return started;
}

}  // namespace

unsigned long RunLauncher(runtime::TApplication& application) {
    Title(application);

    // The machine's temporary folder, never one a user names; in it a new,
    // protected folder of this run, held until nothing of the run is left:
    // the files below are written into this very folder, and nobody
    // unelevated can add, change or remove one, or redirect its path.
    const TBaseFolder base;
    TExtractionFolder folder(base);
    CleanUpEarlierRuns(base, folder);

    // Before anything is written: arguments that cannot reach the engine whole stop the run here.
    const TEngineStart start = EngineStartIn(folder);

    for (const PayloadEntry& row : PayloadTable)
        ExtractResourceToFile(PayloadResourceType, row.ResourceName, folder, row.FileName);

    // A failed unpacking stops the run: nothing is started.
    const TEntryInfo engine = UnpackSetupEngine(folder);
    const TEngineJob job;
    const TStartedEngine started = StartHoldingTheFolder(folder, engine, start, job);

    // Nothing is left to show while the engine runs, as once the program ended.
    application.CloseWindow();
    const DWORD exitCode = WaitForSetupEngine(started, job);
    // An engine that ended otherwise may go on from its folder (after a
    // restart, say): a later run removes it once it is old. Without a job,
    // something the engine started may still use it.
    if (exitCode == 0 && started.InJob) RemoveFinishedRun(base, folder);

    application.Run();
    return exitCode;
}

unsigned long RefuseToRunWithoutDllSearchRestriction(runtime::TApplication& application) {
    Title(application);
    throw EUnsafeExtractionError(DllSearchNotRestrictedMessage());
}

}  // namespace launcher
