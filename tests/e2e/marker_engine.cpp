// A stand-in setup engine for the end-to-end tests: writes EngineMarker.txt
// beside itself with the working directory and the command line it was
// started with, and ends.
#include <windows.h>

#include <string>

#include "engine_files.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const std::string text = "cwd=" + engine::CurrentFolder() + "\ncmdline=" + GetCommandLineA() + "\n";
    return engine::WriteWholeFile(engine::OwnFolder() + "\\EngineMarker.txt", text) ? 0 : 1;
}
