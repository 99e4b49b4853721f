// Starting the setup engine: the program written and checked, by the
// machine's command for programs, with the engine's own environment, in the
// job of the run from its first instruction, and waiting for its end.
#pragma once

#include <windows.h>

#include <string>

#include "launcher/common/owned_handle.h"
#include "launcher/safe_extraction/engine_job.h"

namespace launcher {

struct TEngineStart {
    std::wstring Program;      // the full path of the program to start
    std::wstring CommandLine;  // its whole command line, program name first
    std::wstring Folder;       // its working directory
    std::wstring Environment;  // its environment block
};

struct TStartedEngine {
    TOwnedHandle Process;
    TOwnedHandle Thread;  // its first thread, suspended until ResumeSetupEngine
    bool InJob = false;   // false where no job could be had: only the process itself is waited for
    std::wstring Program;
};

// Creates the program's process with the show command this process was
// given (STARTUPINFO.wShowWindow when STARTF_USESHOWWINDOW is set, else
// SW_SHOWNORMAL), inheriting no handle, in `job` when it is usable and
// Windows lets the process join it, else on its own. It is created
// suspended: handles can be given to it before it runs, however soon it
// would end. Raises EEngineStartError naming the program when it cannot be created.
TStartedEngine StartSetupEngine(const TEngineStart& start, const TEngineJob& job);

// Lets the created engine run. Raises EEngineStartError when it cannot.
void ResumeSetupEngine(const TStartedEngine& engine);

// Waits, without using the processor, until no process of the job is left
// (or, without a job, until the engine process has ended) and returns the
// engine process's own exit code. Raises EEngineStartError when that cannot be read.
DWORD WaitForSetupEngine(const TStartedEngine& engine, const TEngineJob& job);

}  // namespace launcher
