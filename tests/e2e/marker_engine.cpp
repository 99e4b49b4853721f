// A stand-in setup engine for the end-to-end tests and the scenarios. Writes
// EngineMarker.txt beside itself: its working directory, the command line it
// was started with, its TMP, TEMP and PATH, the show command it was given,
// and the files it found beside itself (name and size). Then, as the test asks
// through its environment:
//   E2E_ENGINE_REPORT=FILE     the same text also in FILE, which outlives the run's folder
//   E2E_ENGINE_HELPER=FILE     first starts a copy of itself as a helper (working directory
//                              the system drive's root) that outlives it: the helper waits
//                              for the engine to end, writes FILE.started, waits for the file
//                              named by E2E_HELPER_GO, then writes the files it finds beside
//                              itself to FILE and ends
//   E2E_ENGINE_RELEASE=FILE    stays until FILE exists, as a real engine stays while it installs
//   E2E_ENGINE_LINGER=SECONDS  stays that long
//   E2E_ENGINE_EXIT_CODE=N     ends with exit code N (decimal, any 32-bit value; else 0)
// Waits for a file have an upper bound of five minutes, so that nothing left
// behind by a failed test runs for ever.
#include <windows.h>

#include <cwchar>
#include <string>

#include "engine_files.h"

namespace {

constexpr DWORD LongestWaitMs = 300000;
constexpr DWORD PollMs = 20;

std::string Variable(const wchar_t* name) {
    std::wstring value(engine::LongestPath, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), engine::LongestPath);
    if (length == 0 || length >= engine::LongestPath) return std::string();
    value.resize(length);
    return engine::Utf8FromWide(value);
}

bool Exists(const std::string& path) {
    return GetFileAttributesW(engine::WideFromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void WaitForFile(const std::string& path) {
    for (DWORD waited = 0; !Exists(path) && waited < LongestWaitMs; waited += PollMs) Sleep(PollMs);
}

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

std::string ShowCommand() {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    if ((startup.dwFlags & STARTF_USESHOWWINDOW) == 0) return "none";
    return std::to_string(startup.wShowWindow);
}

// The helper: runs on after the engine that started it has ended.
int RunAsHelper(const std::string& parent) {
    const HANDLE engineProcess = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(std::stoull(parent)));
    WaitForSingleObject(engineProcess, LongestWaitMs);
    const std::string report = Variable(L"E2E_ENGINE_HELPER");
    engine::WriteWholeFile(report + ".started", "cwd=" + engine::CurrentFolder() + "\n");
    WaitForFile(Variable(L"E2E_HELPER_GO"));
    engine::WriteWholeFile(report, FilesBesideItself());
    return 0;
}

// Starts a copy of this program as the helper, handing it a handle to this
// process to wait on; its working directory is the system drive's root, so
// that it holds nothing of the engine's folder.
void StartHelper() {
    HANDLE self = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self, SYNCHRONIZE, TRUE, 0))
        return;
    SetEnvironmentVariableW(L"E2E_HELPER_PARENT", std::to_wstring(reinterpret_cast<ULONG_PTR>(self)).c_str());
    wchar_t windows[MAX_PATH + 1] = {};
    GetSystemWindowsDirectoryW(windows, MAX_PATH + 1);
    const std::wstring root(windows, 3);
    std::wstring program(engine::LongestPath, L'\0');
    program.resize(GetModuleFileNameW(nullptr, program.data(), engine::LongestPath));
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION helper = {};
    if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, root.c_str(), &startup,
                       &helper)) {
        CloseHandle(helper.hThread);
        CloseHandle(helper.hProcess);
    }
    SetEnvironmentVariableW(L"E2E_HELPER_PARENT", nullptr);
    CloseHandle(self);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const std::string parent = Variable(L"E2E_HELPER_PARENT");
    if (!parent.empty()) return RunAsHelper(parent);
    if (!Variable(L"E2E_ENGINE_HELPER").empty()) StartHelper();

    const std::string text = "cwd=" + engine::CurrentFolder() + "\ncmdline=" + engine::Utf8FromWide(GetCommandLineW()) +
                             "\ntmp=" + Variable(L"TMP") + "\ntemp=" + Variable(L"TEMP") +
                             "\npath=" + Variable(L"PATH") + "\nshow=" + ShowCommand() + "\n" + FilesBesideItself();
    if (!engine::WriteWholeFile(engine::OwnFolder() + "\\EngineMarker.txt", text)) return 1;
    const std::string report = Variable(L"E2E_ENGINE_REPORT");
    if (!report.empty() && !engine::WriteWholeFile(report, text)) return 1;

    const std::string release = Variable(L"E2E_ENGINE_RELEASE");
    if (!release.empty()) WaitForFile(release);
    const std::string linger = Variable(L"E2E_ENGINE_LINGER");
    if (!linger.empty()) Sleep(static_cast<DWORD>(std::stoul(linger)) * 1000);
    const std::string exitCode = Variable(L"E2E_ENGINE_EXIT_CODE");
    return exitCode.empty() ? 0 : static_cast<int>(std::stoul(exitCode));
}
