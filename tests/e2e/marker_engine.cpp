// A stand-in setup engine for the end-to-end tests: writes EngineMarker.txt
// beside itself with the working directory and the command line it was
// started with, and ends.
#include <windows.h>

#include <cstdio>
#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char self[MAX_PATH + 1] = {};
    std::string folder(self, GetModuleFileNameA(nullptr, self, MAX_PATH));
    folder.resize(folder.find_last_of('\\'));
    char current[MAX_PATH + 1] = {};
    const std::string workingDirectory(current, GetCurrentDirectoryA(MAX_PATH, current));

    const std::string text = "cwd=" + workingDirectory + "\ncmdline=" + GetCommandLineA() + "\n";
    // Renamed into place whole, so that a test polling for the marker never reads half of it.
    const std::string marker = folder + "\\EngineMarker.txt";
    const std::string partial = marker + ".partial";
    std::FILE* out = std::fopen(partial.c_str(), "wb");
    if (!out) return 1;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (std::fclose(out) != 0 || !written) return 1;
    return MoveFileExA(partial.c_str(), marker.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
