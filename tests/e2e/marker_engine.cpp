// A stand-in setup engine for the end-to-end tests: writes EngineMarker.txt
// beside itself with the working directory, the command line it was started
// with and the files it found beside itself (name and size), and ends; with
// E2E_ENGINE_LINGER set to a number of seconds it stays that long afterwards,
// as a real setup engine stays while it installs.
#include <windows.h>

#include <string>

#include "engine_files.h"

namespace {

std::string FilesBesideItself() {
    std::string listing;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(engine::WideFromUtf8(engine::OwnFolder() + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return listing;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        const unsigned long long size =
            (static_cast<unsigned long long>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        listing += "file=" + engine::Utf8FromWide(found.cFileName) + " " + std::to_string(size) + "\n";
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return listing;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const wchar_t* commandLine = GetCommandLineW();
    const std::string text = "cwd=" + engine::CurrentFolder() + "\ncmdline=" + engine::Utf8FromWide(commandLine) +
                             "\n" + FilesBesideItself();
    if (!engine::WriteWholeFile(engine::OwnFolder() + "\\EngineMarker.txt", text)) return 1;
    wchar_t linger[16] = {};
    if (GetEnvironmentVariableW(L"E2E_ENGINE_LINGER", linger, 16) > 0) Sleep(static_cast<DWORD>(_wtoi(linger)) * 1000);
    return 0;
}
