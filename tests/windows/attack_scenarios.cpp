// The attack scenarios against the built bootstrapper, one program for Wine
// (run by the end-to-end test) and for Windows (run by run-checks.cmd,
// elevated, as the bootstrapper runs): each starts the real image and plays
// what an unelevated program of the same user could do around it. Links are
// junctions on Windows and Unix symbolic links under Wine; what Wine does not
// model, or what would change the machine itself on Windows, is reported as
// skipped with its reason.
//
//   attack_scenarios IMAGE ENGINE WORK_DIR
//     IMAGE    the bootstrapper with the marker engine's payload (e2e_bootstrapper.exe)
//     ENGINE   the marker engine itself (marker_engine.exe): the attacker's Setup.exe
//     WORK_DIR scratch space (created; the user's side of each scenario)
// Prints "ok - …", "not ok - …" or "skipped - … (reason)" per scenario and exits
// 1 when one failed.
#include <windows.h>
// After windows.h, which they need.
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "folder_links.h"
#include "launcher/safe_extraction/base_folder.h"
#include "launcher/safe_extraction/run_folder_name.h"
#include "runtime/wide_text.h"
#include "support/wide_paths.h"
#include "support/wine.h"

namespace {

using runtime::Utf8FromWide;
using testsupport::Wide;

const std::string FolderName = "Inst-Setup_Brivante12_Win64";
const std::string BoxCaption = "Anwendungsfehler";
constexpr DWORD RunTimeoutMs = 60000;

struct TSettings {
    std::string Image;
    std::string Engine;
    std::string Work;
    std::string Base;  // the machine's temporary folder
};
TSettings Settings;

// What one scenario found: empty when all went as it should.
struct TOutcome {
    std::vector<std::string> Failures;
    std::string Skipped;
    void Check(bool good, const std::string& what) {
        if (!good) Failures.push_back(what);
    }
};

struct TRun {
    DWORD ExitCode = STILL_ACTIVE;
    std::string BoxText;  // the error box's text, when one was shown
};

// --- the bootstrapper and its engines ---------------------------------------

std::set<std::string> RunFolders() {
    std::set<std::string> folders;
    for (const std::string& name : testsupport::Names(Settings.Base))
        if (launcher::IsRunFolderName(Wide(name))) folders.insert(name);
    return folders;
}

std::vector<std::string> NewSince(const std::set<std::string>& before) {
    std::vector<std::string> added;
    for (const std::string& name : RunFolders())
        if (!before.count(name)) added.push_back(name);
    return added;
}

std::string EngineFolderOf(const std::string& runFolder) { return Settings.Base + "\\" + runFolder + "\\" + FolderName; }

// The environment of this process with `overrides` set in it.
std::wstring EnvironmentWith(const std::map<std::wstring, std::wstring>& overrides) {
    std::map<std::wstring, std::wstring> variables;
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1) {
        const std::wstring text = entry;
        const std::size_t equals = text.find(L'=', 1);
        if (equals != std::wstring::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    FreeEnvironmentStringsW(block);
    for (const auto& [name, value] : overrides) variables[name] = value;
    std::wstring result;
    for (const auto& [name, value] : variables) result += name + L"=" + value + L'\0';
    return result + L'\0';
}

struct TBoxSearch {
    DWORD ProcessId;
    HWND Found;
};

BOOL CALLBACK FindBox(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<TBoxSearch*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char className[64] = {};
    GetClassNameA(window, className, sizeof className);
    if (owner == search->ProcessId && std::string(className) == "#32770" && IsWindowVisible(window)) {
        search->Found = window;
        return FALSE;
    }
    return TRUE;
}

std::string WindowText(HWND window) {
    wchar_t text[4096] = {};
    const int length = GetWindowTextW(window, text, 4096);
    return Utf8FromWide(text, static_cast<std::size_t>(length > 0 ? length : 0));
}

HANDLE StartImage(const std::map<std::wstring, std::wstring>& environment) {
    std::wstring commandLine = L"\"" + Wide(Settings.Image) + L"\"";
    std::wstring block = EnvironmentWith(environment);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(Wide(Settings.Image).c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &startup, &process))
        return nullptr;
    CloseHandle(process.hThread);
    return process.hProcess;
}

// Waits for the bootstrapper to end; an error box it shows is read and closed.
TRun FinishImage(HANDLE process) {
    TRun run;
    if (!process) return run;
    const DWORD id = GetProcessId(process);
    for (DWORD waited = 0; waited < RunTimeoutMs; waited += 50) {
        if (WaitForSingleObject(process, 50) == WAIT_OBJECT_0) break;
        TBoxSearch search = {id, nullptr};
        EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
        if (search.Found && WindowText(search.Found) == BoxCaption) {
            run.BoxText = WindowText(GetDlgItem(search.Found, 0xFFFF));
            PostMessageW(search.Found, WM_COMMAND, IDOK, 0);
        }
    }
    if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) TerminateProcess(process, 0xDEAD);
    WaitForSingleObject(process, 5000);
    GetExitCodeProcess(process, &run.ExitCode);
    CloseHandle(process);
    return run;
}

TRun RunImage(const std::map<std::wstring, std::wstring>& environment = {}) {
    return FinishImage(StartImage(environment));
}

bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs = 10000) {
    for (DWORD waited = 0; waited < timeoutMs; waited += 50) {
        if (condition()) return true;
        Sleep(50);
    }
    return condition();
}

bool EngineRanIn(const std::string& folder) { return testsupport::EntryExists(folder + "\\EngineMarker.txt"); }
bool WaitForEngine(const std::string& folder) { return WaitFor([&] { return EngineRanIn(folder); }); }

std::vector<DWORD> RunningEngines() {
    std::vector<DWORD> engines;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (_wcsicmp(entry.szExeFile, L"Setup.exe") == 0) engines.push_back(entry.th32ProcessID);
    CloseHandle(snapshot);
    return engines;
}
void WaitForEnginesToEnd() { WaitFor([] { return RunningEngines().empty(); }, 30000); }

// The engine's folder holds the payload, Setup.exe and its marker, nothing planted.
bool HoldsNothingForeign(const std::string& folder, const std::vector<std::string>& foreign) {
    const std::vector<std::string> names = testsupport::Names(folder);
    for (const std::string& name : foreign)
        if (std::find(names.begin(), names.end(), name) != names.end()) return false;
    return std::find(names.begin(), names.end(), "Setup.exe") != names.end();
}

// --- the scenarios ------------------------------------------------------------

// Under Wine: starts the image while a Unix shell loop re-points `link` to
// `attacker` the moment `watched` or a new entry of the base appears.
TRun RunWithUnixRepointing(const std::string& link, const std::string& attacker, const std::string& watched,
                           const std::map<std::wstring, std::wstring>& environment) {
    namespace detail = testsupport::detail;
    const std::string script = Settings.Work + "\\repoint.sh";
    testsupport::PutFile(script,
                         "n=$(ls -A \"$1\" | wc -l)\n"
                         "until [ -e \"$2\" ] || [ \"$(ls -A \"$1\" | wc -l)\" != \"$n\" ]; do :; done\n"
                         "ln -sfn \"$3\" \"$4\"\n");
    const std::size_t slash = link.find_last_of('\\');
    const std::string unixLink = detail::UnixPath(Wide(link.substr(0, slash))) + "/" + link.substr(slash + 1);
    std::wstring commandLine = L"/usr/bin/timeout 30 /bin/sh " + detail::Quoted(detail::UnixPath(Wide(script))) + L" " +
                               detail::Quoted(detail::UnixPath(Wide(Settings.Base))) + L" " +
                               detail::Quoted(detail::UnixPath(Wide(watched.substr(0, watched.find_last_of('\\')))) +
                                              "/" + watched.substr(watched.find_last_of('\\') + 1)) +
                               L" " + detail::Quoted(detail::UnixPath(Wide(attacker))) + L" " + detail::Quoted(unixLink);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION watcher = {};
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &watcher)) {
        CloseHandle(watcher.hThread);
        CloseHandle(watcher.hProcess);
    }
    // The loop counts the base's entries before it waits.
    Sleep(300);
    return RunImage(environment);
}

// The user's TMP and TEMP run through a link; the moment a folder of the run
// appears, the link is re-pointed to a tree with the attacker's own Setup.exe.
void RepointedTemporaryFolder(TOutcome& outcome) {
    const std::string root = Settings.Work + "\\repointed";
    testsupport::RemoveTree(root);
    testsupport::MakeFolder(root);
    for (const char* tree : {"genuine", "attacker"}) {
        testsupport::MakeFolder(root + "\\" + tree);
        testsupport::MakeFolder(root + "\\" + tree + "\\Temp");
    }
    const std::string attackerFolder = root + "\\attacker\\Temp\\" + FolderName;
    testsupport::MakeFolder(attackerFolder);
    CopyFileW(Wide(Settings.Engine).c_str(), Wide(attackerFolder + "\\Setup.exe").c_str(), FALSE);
    testsupport::PutFile(root + "\\attacker\\Temp\\attacker.txt", "the attacker's tree");
    const std::string link = root + "\\profile";
    outcome.Check(testsupport::MakeFolderLink(link, root + "\\genuine"), "the user's link is made");
    const std::set<std::string> before = RunFolders();
    const std::string genuineFolder = root + "\\genuine\\Temp\\" + FolderName;
    const std::wstring temp = Wide(link + "\\Temp");
    TRun run;
    if (testsupport::RunsUnderWine()) {
        // A Unix watcher: Wine starts Unix programs too slowly to re-point in time from here.
        run = RunWithUnixRepointing(link, root + "\\attacker", genuineFolder, {{L"TMP", temp}, {L"TEMP", temp}});
    } else {
        std::atomic<bool> stop{false};
        std::thread watcher([&] {
            while (!stop) {
                if (!NewSince(before).empty() || testsupport::EntryExists(genuineFolder)) {
                    testsupport::MakeFolderLink(link, root + "\\attacker", true);
                    return;
                }
                Sleep(0);
            }
        });
        run = RunImage({{L"TMP", temp}, {L"TEMP", temp}});
        stop = true;
        watcher.join();
    }
    const bool repointed = WaitFor([&] { return testsupport::EntryExists(link + "\\Temp\\attacker.txt"); });
    const std::vector<std::string> added = NewSince(before);
    outcome.Check(run.ExitCode == 0, "exit code 0 (got " + std::to_string(run.ExitCode) + ")");
    outcome.Check(repointed, "the link was re-pointed while the run went on");
    outcome.Check(added.size() == 1 && WaitForEngine(EngineFolderOf(added.front())),
                  "the genuine engine ran in the machine's temporary folder");
    // Whatever was started has ended, or written its marker, by then.
    Sleep(1000);
    WaitForEnginesToEnd();
    outcome.Check(!EngineRanIn(attackerFolder), "the attacker's Setup.exe never ran");
    outcome.Check(testsupport::Names(root + "\\genuine\\Temp").empty(), "nothing was written in the user's folder");
    testsupport::RemoveFolderLink(link);
    testsupport::RemoveTree(root);
}

// TMP and TEMP name folders inside the system folder that do not exist.
void TemporaryFolderInsideTheSystemFolder(TOutcome& outcome) {
    wchar_t system[MAX_PATH + 1] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    const std::string chosen = Utf8FromWide(system) + "\\attack-scenarios-a";
    const std::set<std::string> before = RunFolders();
    const std::wstring temp = Wide(chosen + "\\b");
    const TRun run = RunImage({{L"TMP", temp}, {L"TEMP", temp}});
    const std::vector<std::string> added = NewSince(before);
    outcome.Check(run.ExitCode == 0, "exit code 0 (got " + std::to_string(run.ExitCode) + ")");
    outcome.Check(!testsupport::EntryExists(chosen), "nothing was created in the system folder");
    outcome.Check(added.size() == 1 && WaitForEngine(EngineFolderOf(added.front())), "the engine ran");
    WaitForEnginesToEnd();
}

// A folder of the fixed name with planted DLLs, and links of the run
// folders' pattern, planted in the base: all left alone.
void PlantedInTheBase(TOutcome& outcome) {
    const std::string planted = Settings.Base + "\\" + FolderName;
    const std::string outside = Settings.Work + "\\outside";
    const std::string links[] = {Settings.Base + "\\Inst-00000000000000000000000000000000",
                                 Settings.Base + "\\Inst-ffffffffffffffffffffffffffffffff"};
    testsupport::RemoveTree(planted);
    testsupport::MakeFolder(planted);
    testsupport::PutFile(planted + "\\version.dll", "planted");
    testsupport::MakeFolder(outside);
    testsupport::PutFile(outside + "\\precious.txt", "precious");
    for (const std::string& link : links) outcome.Check(testsupport::MakeFolderLink(link, outside), "a link planted: " + link);
    // The planted links have the pattern's names: they count as there before.
    std::set<std::string> before = RunFolders();
    for (const std::string& link : links) before.insert(link.substr(link.find_last_of('\\') + 1));
    const TRun run = RunImage();
    const std::vector<std::string> added = NewSince(before);
    outcome.Check(run.ExitCode == 0, "exit code 0 (got " + std::to_string(run.ExitCode) + ")");
    std::string names;
    for (const std::string& name : added) names += " " + name;
    outcome.Check(added.size() == 1, "one new folder (got" + names + ")");
    outcome.Check(added.size() == 1 && WaitForEngine(EngineFolderOf(added.front())), "the engine ran there");
    if (added.size() == 1)
        outcome.Check(HoldsNothingForeign(EngineFolderOf(added.front()), {"version.dll"}),
                      "the engine's folder holds nothing planted");
    outcome.Check(testsupport::Content(planted + "\\version.dll") == "planted", "the planted folder is left alone");
    for (const std::string& link : links)
        outcome.Check((testsupport::AttributesOf(link) & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                          testsupport::AttributesOf(link) != INVALID_FILE_ATTRIBUTES,
                      "the link is left alone: " + link);
    outcome.Check(testsupport::Names(outside) == std::vector<std::string>{"precious.txt"} &&
                      testsupport::Content(outside + "\\precious.txt") == "precious",
                  "what the links name is untouched");
    WaitForEnginesToEnd();
    for (const std::string& link : links) testsupport::RemoveFolderLink(link);
    testsupport::RemoveTree(planted);
    testsupport::RemoveTree(outside);
}

void TwoRunsAtOnce(TOutcome& outcome) {
    const std::set<std::string> before = RunFolders();
    const HANDLE first = StartImage({});
    const HANDLE second = StartImage({});
    const TRun firstRun = FinishImage(first);
    const TRun secondRun = FinishImage(second);
    outcome.Check(firstRun.ExitCode == 0 && secondRun.ExitCode == 0,
                  "both exit with 0 (got " + std::to_string(firstRun.ExitCode) + " and " +
                      std::to_string(secondRun.ExitCode) + ")");
    const std::vector<std::string> added = NewSince(before);
    outcome.Check(added.size() == 2, "two folders (got " + std::to_string(added.size()) + ")");
    for (const std::string& folder : added)
        outcome.Check(WaitForEngine(EngineFolderOf(folder)), "an engine ran in " + folder);
    WaitForEnginesToEnd();
}

void TenRunsInARow(TOutcome& outcome) {
    const std::set<std::string> before = RunFolders();
    std::set<std::string> made;
    for (int run = 1; run <= 10; ++run) {
        const std::set<std::string> now = RunFolders();
        const TRun result = RunImage();
        const std::vector<std::string> added = NewSince(now);
        outcome.Check(result.ExitCode == 0, "run " + std::to_string(run) + ": exit code 0");
        outcome.Check(added.size() == 1 && WaitForEngine(EngineFolderOf(added.front())),
                      "run " + std::to_string(run) + ": the engine ran");
        made.insert(added.begin(), added.end());
        WaitForEnginesToEnd();
    }
    const std::vector<std::string> left = NewSince(before);
    outcome.Check(made.size() == 10, "ten folders were made");
    outcome.Check(left.size() == 1, "only the newest run's folder is left (" + std::to_string(left.size()) + " are)");
}

// A setup engine that still runs holds its folders: they cannot be renamed,
// and the next run leaves them and succeeds; once it ended, a run removes them.
void HeldEarlierFolder(TOutcome& outcome) {
    const std::set<std::string> before = RunFolders();
    const TRun lingering = RunImage({{L"E2E_ENGINE_LINGER", L"8"}});
    const std::vector<std::string> first = NewSince(before);
    outcome.Check(lingering.ExitCode == 0 && first.size() == 1 && WaitForEngine(EngineFolderOf(first.front())),
                  "a first run starts an engine that stays");
    if (first.size() != 1) return;
    const std::string held = Settings.Base + "\\" + first.front();
    outcome.Check(!MoveFileW(Wide(held).c_str(), Wide(held + "-renamed").c_str()),
                  "its folder cannot be renamed while the engine runs");
    outcome.Check(!MoveFileW(Wide(EngineFolderOf(first.front())).c_str(), Wide(held + "\\renamed").c_str()),
                  "nor the engine's folder inside it");
    const TRun second = RunImage();
    outcome.Check(second.ExitCode == 0, "the next run succeeds (exit code " + std::to_string(second.ExitCode) + ")");
    outcome.Check(testsupport::EntryExists(EngineFolderOf(first.front()) + "\\Setup.exe"), "the held folder is left");
    WaitForEnginesToEnd();
    RunImage();
    WaitForEnginesToEnd();
    outcome.Check(!testsupport::EntryExists(held), "once the engine ended, a later run removed its folder");
}

// Wine only: replacing the machine's own temporary folder on Windows would
// break the machine for the time of the test.
void BaseThatIsALink(TOutcome& outcome) {
    if (!testsupport::RunsUnderWine()) {
        outcome.Skipped = "it would replace the machine's own temporary folder by a link; the refusal of a link on "
                          "the path is checked by launcher_unit_tests (TBaseFolder)";
        return;
    }
    const std::string unixBase = testsupport::detail::UnixPath(Wide(Settings.Base));
    const std::string moved = unixBase + "-real";
    testsupport::detail::RunUnix(L"/bin/mv " + testsupport::detail::Quoted(unixBase) + L" " +
                                 testsupport::detail::Quoted(moved));
    WaitFor([] { return !testsupport::EntryExists(Settings.Base); });
    testsupport::detail::RunUnix(L"/bin/ln -s " + testsupport::detail::Quoted(moved) + L" " +
                                 testsupport::detail::Quoted(unixBase));
    // Wine does not wait for Unix programs as for its own.
    const auto isLink = [] {
        const DWORD attributes = testsupport::AttributesOf(Settings.Base);
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    };
    outcome.Check(WaitFor(isLink), "the base was replaced by a link");
    const std::vector<std::string> before = testsupport::Names(Settings.Base);
    const TRun run = RunImage();
    const std::vector<std::string> after = testsupport::Names(Settings.Base);
    testsupport::detail::RunUnix(L"/bin/rm " + testsupport::detail::Quoted(unixBase));
    WaitFor([] { return !testsupport::EntryExists(Settings.Base); });
    testsupport::detail::RunUnix(L"/bin/mv " + testsupport::detail::Quoted(moved) + L" " +
                                 testsupport::detail::Quoted(unixBase));
    WaitFor([&] { return !isLink() && testsupport::IsFolder(Settings.Base); });
    outcome.Check(run.ExitCode == 1, "exit code 1 (got " + std::to_string(run.ExitCode) + ")");
    outcome.Check(before == after, "nothing was created through the link");
    outcome.Check(run.BoxText.empty() || run.BoxText.find("Verkn\u00fcpfung") != std::string::npos,
                  "the box says the folder is reached through a link: " + run.BoxText);
    outcome.Check(!testsupport::EntryExists(Settings.Base) || testsupport::IsFolder(Settings.Base),
                  "the machine's temporary folder is back");
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (count != 4) {
        std::fprintf(stderr, "usage: attack_scenarios IMAGE ENGINE WORK_DIR\n");
        return 2;
    }
    Settings = {Utf8FromWide(arguments[1]), Utf8FromWide(arguments[2]), Utf8FromWide(arguments[3]),
                launcher::MachineTempFolderPath()};
    LocalFree(arguments);
    testsupport::MakeFolder(Settings.Work);

    const struct {
        const char* Name;
        void (*Play)(TOutcome&);
    } scenarios[] = {
        {"TMP and TEMP through a link re-pointed to an attacker's tree the moment the run's folder appears",
         RepointedTemporaryFolder},
        {"TMP and TEMP naming a folder inside the system folder", TemporaryFolderInsideTheSystemFolder},
        {"a folder of the fixed name and links planted in the base", PlantedInTheBase},
        {"two runs started together", TwoRunsAtOnce},
        {"ten runs in a row", TenRunsInARow},
        {"an earlier run's folder still held by its engine", HeldEarlierFolder},
        {"a base that is a link", BaseThatIsALink},
    };
    int failed = 0;
    for (const auto& scenario : scenarios) {
        TOutcome outcome;
        const DWORD start = GetTickCount();
        scenario.Play(outcome);
        const double seconds = (GetTickCount() - start) / 1000.0;
        if (!outcome.Skipped.empty()) {
            std::printf("skipped - %s (%s)\n", scenario.Name, outcome.Skipped.c_str());
        } else if (outcome.Failures.empty()) {
            std::printf("ok - %s (%.1f s)\n", scenario.Name, seconds);
        } else {
            ++failed;
            std::printf("not ok - %s (%.1f s)\n", scenario.Name, seconds);
            for (const std::string& failure : outcome.Failures) std::printf("   failed: %s\n", failure.c_str());
        }
        std::fflush(stdout);
    }
    std::printf("%d scenario(s) failed\n", failed);
    return failed == 0 ? 0 : 1;
}
