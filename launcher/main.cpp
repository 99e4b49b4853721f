// The bootstrapper's entry point.
#include <windows.h>

#include "launcher/safe_extraction/dll_search.h"
#include "launcher/sequence.h"
#include "runtime/program.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // First, before any DLL can be loaded on demand.
    // The exit code is the setup engine's, any 32-bit value: ExitProcess takes it back unchanged.
    if (!launcher::RestrictDllSearchToSystemFolder())
        return static_cast<int>(runtime::RunProgram(launcher::RefuseToRunWithoutDllSearchRestriction));
    return static_cast<int>(runtime::RunProgram(launcher::RunLauncher));
}
