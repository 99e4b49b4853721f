// The bootstrapper's entry point.
#include <windows.h>

#include "launcher/safe_extraction/dll_search.h"
#include "launcher/sequence.h"
#include "runtime/program.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // First, before any DLL can be loaded on demand.
    if (!launcher::RestrictDllSearchToSystemFolder())
        return runtime::RunProgram(launcher::RefuseToRunWithoutDllSearchRestriction);
    return runtime::RunProgram(launcher::RunLauncher);
}
