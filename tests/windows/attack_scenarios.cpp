// The scenarios against the built bootstrapper, one program for Wine (run by
// the end-to-end test) and for Windows (run by run-checks.cmd, elevated, as
// the bootstrapper runs): each starts the real image and plays what an
// unelevated program of the same user could do around it, or what a
// deployment tool that starts it without a person at the screen relies on.
// Links are junctions on Windows and Unix symbolic links under Wine; what
// Wine does not model, or what would change the machine itself on Windows, is
// reported as skipped with its reason. The bootstrapper ends after its
// engine and everything the engine started; the engine (the marker engine)
// leaves its marker in a report of each run outside the run's folder, which
// a run whose engine ended with 0 removes.
//
//   attack_scenarios IMAGE ENGINE WORK_DIR
//     IMAGE    the bootstrapper with the marker engine's payload (e2e_bootstrapper.exe)
//     ENGINE   the marker engine itself (marker_engine.exe): the attacker's Setup.exe
//     WORK_DIR scratch space (created; the user's side of each scenario)
// marker_probe.dll, beside this program, is what it plants beside a copy of the image.
// Prints "ok - …", "not ok - …" or "skipped - … (reason)" per scenario and exits
// 1 when one failed.
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "aged_tree.h"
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
// Upper bounds that only end a scenario that hangs, on however loaded a machine.
constexpr DWORD RunTimeoutMs = 600000;
constexpr DWORD EventTimeoutMs = 300000;
// The longest command line CreateProcessW takes, without its terminating zero.
constexpr std::size_t LongestCommandLine = 32766;

struct TSettings {
    std::string Image;
    std::string Engine;
    std::string Work;
    std::string Base;  // the machine's temporary folder
};
TSettings Settings;

// What one scenario found: empty when all went as it should. Unshown says
// what the scenario cannot show where it runs (Wine), though it passed.
struct TOutcome {
    std::vector<std::string> Failures;
    std::string Skipped;
    std::string Unshown;
    void Check(bool good, const std::string& what) {
        if (!good) Failures.push_back(what);
    }
};

// How a scenario starts the image: which copy of it (the built one when
// empty), what its command line holds after the program name, its
// environment beyond this process's own, its show command, its window
// station and desktop, and its standard error.
struct TImageStart {
    std::string Image;
    std::map<std::wstring, std::wstring> Environment;
    std::wstring Arguments;
    bool UnquotedProgram = false;
    const WORD* Show = nullptr;
    std::wstring Desktop;
    HANDLE StandardError = nullptr;  // inheritable
};

struct TRun {
    DWORD ExitCode = STILL_ACTIVE;
    std::string BoxText;  // the error box's text, when one was shown
    std::string Report;   // the engine's marker, empty when no engine ran
    std::string Value(const std::string& key) const {
        const std::size_t at = ("\n" + Report).find("\n" + key + "=");
        if (at == std::string::npos) return std::string();
        const std::size_t start = at + key.size() + 1;
        return Report.substr(start, Report.find_first_of("\r\n", start) - start);
    }
    // The folder the engine ran in (its working directory).
    std::string EngineFolder() const { return Value("cwd"); }
    bool EngineRan() const { return !Report.empty(); }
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
// Whether `folder` is the engine's folder inside a run folder of the base.
bool IsRunsEngineFolder(const std::string& folder) {
    const std::string prefix = Settings.Base + "\\";
    const std::string suffix = "\\" + FolderName;
    if (folder.size() <= prefix.size() + suffix.size() || folder.compare(0, prefix.size(), prefix) != 0 ||
        folder.compare(folder.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    return launcher::IsRunFolderName(Wide(folder.substr(prefix.size(), folder.size() - prefix.size() - suffix.size())));
}
std::string RunFolderOf(const std::string& engineFolder) { return engineFolder.substr(0, engineFolder.find_last_of('\\')); }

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

// A started image and the report its engine will leave.
struct TStartedImage {
    HANDLE Process = nullptr;
    std::string Report;
};

std::string ImageOf(const TImageStart& start) { return start.Image.empty() ? Settings.Image : start.Image; }

std::wstring ImageCommandLine(const TImageStart& start) {
    const std::wstring image = Wide(ImageOf(start));
    const std::wstring program = start.UnquotedProgram ? image : L"\"" + image + L"\"";
    return start.Arguments.empty() ? program : program + L" " + start.Arguments;
}

TStartedImage StartImage(const TImageStart& start) {
    static int runs = 0;
    TStartedImage image;
    image.Report = Settings.Work + "\\report-" + std::to_string(++runs) + ".txt";
    DeleteFileW(Wide(image.Report).c_str());
    std::map<std::wstring, std::wstring> environment = start.Environment;
    environment[L"E2E_ENGINE_REPORT"] = Wide(image.Report);
    std::wstring commandLine = ImageCommandLine(start);
    std::wstring block = EnvironmentWith(environment);
    std::wstring desktop = start.Desktop;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    if (start.Show) {
        startup.dwFlags |= STARTF_USESHOWWINDOW;
        startup.wShowWindow = *start.Show;
    }
    if (!desktop.empty()) startup.lpDesktop = desktop.data();
    if (start.StandardError) {
        startup.dwFlags |= STARTF_USESTDHANDLES;
        startup.hStdError = start.StandardError;
    }
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(Wide(ImageOf(start)).c_str(), commandLine.data(), nullptr, nullptr,
                        start.StandardError != nullptr, CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &startup,
                        &process)) {
        std::printf("   cannot start the image: error %lu\n", GetLastError());
        return image;
    }
    CloseHandle(process.hThread);
    image.Process = process.hProcess;
    return image;
}

// Waits for the bootstrapper to end; an error box it shows is read and closed.
TRun FinishImage(const TStartedImage& image, DWORD timeoutMs = RunTimeoutMs) {
    TRun run;
    const HANDLE process = image.Process;
    if (!process) return run;
    const DWORD id = GetProcessId(process);
    for (DWORD waited = 0; waited < timeoutMs; waited += 50) {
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
    if (testsupport::EntryExists(image.Report)) run.Report = testsupport::Content(image.Report);
    return run;
}

TRun RunImage(const TImageStart& start = {}) { return FinishImage(StartImage(start)); }
TRun RunImageWith(const std::map<std::wstring, std::wstring>& environment) {
    TImageStart start;
    start.Environment = environment;
    return RunImage(start);
}

// Polls for the event with an upper bound that only ends a scenario that hangs.
bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs = EventTimeoutMs) {
    for (DWORD waited = 0; waited < timeoutMs; waited += 50) {
        if (condition()) return true;
        Sleep(50);
    }
    return condition();
}

// Starts the image with an engine that stays until the file `release` exists
// (removed first); true once the engine runs, its report written.
bool StartWithStayingEngine(const std::string& release, TStartedImage& image) {
    DeleteFileW(Wide(release).c_str());
    TImageStart start;
    start.Environment = {{L"E2E_ENGINE_RELEASE", Wide(release)}};
    image = StartImage(start);
    return WaitFor([&] { return testsupport::EntryExists(image.Report); });
}

bool EngineRanIn(const std::string& folder) { return testsupport::EntryExists(folder + "\\EngineMarker.txt"); }

// The names of the files the engine found beside itself.
std::vector<std::string> FilesSeen(const std::string& report) {
    std::vector<std::string> names;
    std::size_t at = 0;
    while ((at = report.find("file=", at)) != std::string::npos) {
        const std::size_t end = report.find_first_of(" \r\n", at);
        names.push_back(report.substr(at + 5, end - at - 5));
        at = end;
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Describe(const TRun& run) {
    return "exit code " + std::to_string(run.ExitCode) + (run.BoxText.empty() ? "" : ", box: " + run.BoxText);
}

// --- the scenarios ------------------------------------------------------------

// Under Wine: starts the image while a Unix shell loop re-points `link` to
// `attacker` the moment `watched` or a new entry of the base appears.
TRun RunWithUnixRepointing(const std::string& link, const std::string& attacker, const std::string& watched,
                           const std::map<std::wstring, std::wstring>& environment) {
    namespace detail = testsupport::detail;
    const std::string script = Settings.Work + "\\repoint.sh";
    const std::string ready = Settings.Work + "\\repoint.ready";
    DeleteFileW(Wide(ready).c_str());
    testsupport::PutFile(script,
                         "n=$(ls -A \"$1\" | wc -l)\n"
                         ": > \"$5\"\n"
                         "until [ -e \"$2\" ] || [ \"$(ls -A \"$1\" | wc -l)\" != \"$n\" ]; do :; done\n"
                         "ln -sfn \"$3\" \"$4\"\n");
    const std::size_t slash = link.find_last_of('\\');
    const std::string unixLink = detail::UnixPath(Wide(link.substr(0, slash))) + "/" + link.substr(slash + 1);
    std::wstring commandLine = L"/usr/bin/timeout 300 /bin/sh " + detail::Quoted(detail::UnixPath(Wide(script))) +
                               L" " + detail::Quoted(detail::UnixPath(Wide(Settings.Base))) + L" " +
                               detail::Quoted(detail::UnixPath(Wide(watched.substr(0, watched.find_last_of('\\')))) +
                                              "/" + watched.substr(watched.find_last_of('\\') + 1)) +
                               L" " + detail::Quoted(detail::UnixPath(Wide(attacker))) + L" " + detail::Quoted(unixLink) +
                               L" " + detail::Quoted(detail::UnixPath(Wide(ready)));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION watcher = {};
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &watcher)) {
        CloseHandle(watcher.hThread);
        CloseHandle(watcher.hProcess);
    }
    // The loop counts the base's entries before it waits.
    WaitFor([&] { return testsupport::EntryExists(ready); });
    return RunImageWith(environment);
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
        run = RunImageWith({{L"TMP", temp}, {L"TEMP", temp}});
        stop = true;
        watcher.join();
    }
    const bool repointed = WaitFor([&] { return testsupport::EntryExists(link + "\\Temp\\attacker.txt"); });
    outcome.Check(run.ExitCode == 0, "exit code 0 (" + Describe(run) + ")");
    outcome.Check(repointed, "the link was re-pointed while the run went on");
    outcome.Check(IsRunsEngineFolder(run.EngineFolder()),
                  "the genuine engine ran in the machine's temporary folder (in " + run.EngineFolder() + ")");
    // The run ended after everything it started: an engine it started from there would have written by now.
    outcome.Check(!EngineRanIn(attackerFolder), "the attacker's Setup.exe never ran");
    outcome.Check(testsupport::Names(root + "\\genuine\\Temp").empty(), "nothing was written in the user's folder");
    outcome.Check(NewSince(before).empty(), "the run's folder is gone");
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
    const TRun run = RunImageWith({{L"TMP", temp}, {L"TEMP", temp}});
    outcome.Check(run.ExitCode == 0, "exit code 0 (" + Describe(run) + ")");
    outcome.Check(!testsupport::EntryExists(chosen), "nothing was created in the system folder");
    outcome.Check(IsRunsEngineFolder(run.EngineFolder()), "the engine ran in the machine's temporary folder");
    outcome.Check(NewSince(before).empty(), "the run's folder is gone");
}

// The user's TMP, TEMP and PATH, in HKEY_CURRENT_USER\Environment (where an
// elevated process of an admin-approval user takes them from) and in the
// process environment, name an attacker's folder: the engine's TMP and TEMP
// are its run's own Temp, its PATH the machine's.
void EngineEnvironmentOfItsOwn(TOutcome& outcome) {
    const std::string attacker = Settings.Work + "\\attacker-environment";
    testsupport::MakeFolder(attacker);
    const std::wstring attackerPath = Wide(attacker);
    HKEY environment = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, L"Environment", 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &environment,
                    nullptr);
    // The user's own values are put back afterwards: on Windows they are the tester's.
    std::map<std::wstring, std::pair<DWORD, std::vector<BYTE>>> saved;
    for (const wchar_t* name : {L"TMP", L"TEMP", L"Path"}) {
        DWORD type = 0;
        DWORD size = 0;
        if (RegQueryValueExW(environment, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
            std::vector<BYTE> data(size);
            RegQueryValueExW(environment, name, nullptr, &type, data.data(), &size);
            saved[name] = {type, data};
        }
        RegSetValueExW(environment, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(attackerPath.c_str()),
                       static_cast<DWORD>((attackerPath.size() + 1) * sizeof(wchar_t)));
    }
    const std::set<std::string> before = RunFolders();
    const TRun run = RunImageWith({{L"TMP", attackerPath}, {L"TEMP", attackerPath}, {L"PATH", attackerPath}});
    for (const wchar_t* name : {L"TMP", L"TEMP", L"Path"}) {
        const auto value = saved.find(name);
        if (value == saved.end())
            RegDeleteValueW(environment, name);
        else
            RegSetValueExW(environment, name, 0, value->second.first, value->second.second.data(),
                           static_cast<DWORD>(value->second.second.size()));
    }
    RegCloseKey(environment);

    // Expanded with this process's variables, which are the system's here.
    wchar_t machinePath[4096] = {};
    DWORD size = sizeof machinePath;
    RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", L"Path",
                 RRF_RT_REG_SZ, nullptr, machinePath, &size);
    const std::string temp = RunFolderOf(run.EngineFolder()) + "\\Temp";
    outcome.Check(run.ExitCode == 0 && IsRunsEngineFolder(run.EngineFolder()), "the engine ran (" + Describe(run) + ")");
    outcome.Check(run.Value("tmp") == temp && run.Value("temp") == temp,
                  "TMP and TEMP are the run's own Temp (" + run.Value("tmp") + ", " + run.Value("temp") + ")");
    outcome.Check(run.Value("path") == Utf8FromWide(machinePath),
                  "PATH is the machine's, " + Utf8FromWide(machinePath) + ": " + run.Value("path"));
    outcome.Check(run.Value("path").find(attacker) == std::string::npos, "PATH holds no user folder");
    outcome.Check(testsupport::Names(attacker).empty(), "nothing was written in the attacker's folder");
    outcome.Check(NewSince(before).empty(), "the run's folder, its Temp with it, is gone");
    testsupport::RemoveTree(attacker);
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
    outcome.Check(run.ExitCode == 0, "exit code 0 (" + Describe(run) + ")");
    outcome.Check(IsRunsEngineFolder(run.EngineFolder()), "the engine ran in a new run folder (" + run.EngineFolder() + ")");
    const std::vector<std::string> seen = FilesSeen(run.Report);
    outcome.Check(std::find(seen.begin(), seen.end(), "Setup.exe") != seen.end() &&
                      std::find(seen.begin(), seen.end(), "version.dll") == seen.end(),
                  "the engine's folder held nothing planted");
    outcome.Check(NewSince(before).empty(), "the run's folder is gone");
    outcome.Check(testsupport::Content(planted + "\\version.dll") == "planted", "the planted folder is left alone");
    for (const std::string& link : links)
        outcome.Check((testsupport::AttributesOf(link) & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                          testsupport::AttributesOf(link) != INVALID_FILE_ATTRIBUTES,
                      "the link is left alone: " + link);
    outcome.Check(testsupport::Names(outside) == std::vector<std::string>{"precious.txt"} &&
                      testsupport::Content(outside + "\\precious.txt") == "precious",
                  "what the links name is untouched");
    for (const std::string& link : links) testsupport::RemoveFolderLink(link);
    testsupport::RemoveTree(planted);
    testsupport::RemoveTree(outside);
}

void TwoRunsAtOnce(TOutcome& outcome) {
    const std::set<std::string> before = RunFolders();
    const TStartedImage first = StartImage({});
    const TStartedImage second = StartImage({});
    const TRun firstRun = FinishImage(first);
    const TRun secondRun = FinishImage(second);
    outcome.Check(firstRun.ExitCode == 0 && secondRun.ExitCode == 0,
                  "both exit with 0 (" + Describe(firstRun) + "; " + Describe(secondRun) + ")");
    outcome.Check(IsRunsEngineFolder(firstRun.EngineFolder()) && IsRunsEngineFolder(secondRun.EngineFolder()) &&
                      firstRun.EngineFolder() != secondRun.EngineFolder(),
                  "two engines in two folders (" + firstRun.EngineFolder() + ", " + secondRun.EngineFolder() + ")");
    outcome.Check(NewSince(before).empty(), "both runs' folders are gone");
}

// Each run removes its own folder once its engine has ended with 0. Files of
// the run folders' pattern and other names of the prefix, planted first (so
// listed before the runs' folders) and a day old (so as old as a left-over
// that goes), change nothing and are left alone.
void TenRunsInARow(TOutcome& outcome) {
    std::vector<std::string> planted;
    for (int i = 0; i < 16; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "\\Inst-%032x", i);
        planted.push_back(Settings.Base + name);
    }
    for (int i = 0; i < 64; ++i) planted.push_back(Settings.Base + "\\Inst-!" + std::to_string(i));
    for (const std::string& path : planted) {
        testsupport::PutFile(path, "planted");
        outcome.Check(testsupport::AgeTree(path, 25), "a planted file is aged: " + path);
    }
    const std::set<std::string> before = RunFolders();
    std::set<std::string> engineFolders;
    for (int run = 1; run <= 10; ++run) {
        const TRun result = RunImage();
        outcome.Check(result.ExitCode == 0 && IsRunsEngineFolder(result.EngineFolder()),
                      "run " + std::to_string(run) + ": the engine ran (" + Describe(result) + ")");
        engineFolders.insert(result.EngineFolder());
    }
    outcome.Check(engineFolders.size() == 10, "ten folders were made");
    const std::vector<std::string> left = NewSince(before);
    outcome.Check(left.empty(), "no run folder is left (" + std::to_string(left.size()) + " are)");
    for (const std::string& path : planted) {
        outcome.Check(testsupport::Content(path) == "planted", "a planted file is left alone: " + path);
        DeleteFileW(Wide(path).c_str());
    }
}

// A setup engine that still runs holds its folders: they cannot be renamed,
// and the next run leaves them, though a day old, and succeeds; once the
// engine ended with 0, its own run removes them.
void HeldEarlierFolder(TOutcome& outcome) {
    const std::set<std::string> before = RunFolders();
    const std::string release = Settings.Work + "\\held.release";
    TStartedImage first;
    outcome.Check(StartWithStayingEngine(release, first), "a first run starts an engine that stays");
    const std::vector<std::string> made = NewSince(before);
    if (made.size() != 1) {
        testsupport::PutFile(release, "");
        FinishImage(first);
        outcome.Check(false, "one run folder (" + std::to_string(made.size()) + ")");
        return;
    }
    const std::string held = Settings.Base + "\\" + made.front();
    outcome.Check(!MoveFileW(Wide(held).c_str(), Wide(held + "-renamed").c_str()),
                  "its folder cannot be renamed while the engine runs");
    outcome.Check(!MoveFileW(Wide(EngineFolderOf(made.front())).c_str(), Wide(held + "\\renamed").c_str()),
                  "nor the engine's folder inside it");
    // Aged as a day-old folder, which would go if nothing held it.
    outcome.Check(testsupport::AgeTree(held, 25), "the held folder is aged");
    const TRun second = RunImage();
    outcome.Check(second.ExitCode == 0, "the next run succeeds (" + Describe(second) + ")");
    outcome.Check(testsupport::EntryExists(EngineFolderOf(made.front()) + "\\Setup.exe"), "the held folder is left");
    outcome.Check(WaitForSingleObject(first.Process, 0) == WAIT_TIMEOUT, "the first run waits for its engine");
    testsupport::PutFile(release, "");
    const TRun firstRun = FinishImage(first);
    outcome.Check(firstRun.ExitCode == 0, "the first run ends with its engine's 0 (" + Describe(firstRun) + ")");
    outcome.Check(!testsupport::EntryExists(held), "once the engine ended, its run removed its folder");
    outcome.Check(NewSince(before).empty(), "no run folder is left");
    DeleteFileW(Wide(release).c_str());
}

// An engine that starts a helper (working directory elsewhere, so that it
// holds nothing of the folder) and ends: the run waits for the helper, the
// next run removes nothing of the folder, and the helper finds every file
// when it looks.
void HelperOutlivesTheEngine(TOutcome& outcome) {
    const std::set<std::string> before = RunFolders();
    const std::string helperReport = Settings.Work + "\\helper.txt";
    const std::string go = Settings.Work + "\\helper.go";
    for (const std::string& file : {helperReport, helperReport + ".started", go}) DeleteFileW(Wide(file).c_str());
    TImageStart start;
    start.Environment = {{L"E2E_ENGINE_HELPER", Wide(helperReport)}, {L"E2E_HELPER_GO", Wide(go)}};
    const TStartedImage first = StartImage(start);
    // The helper writes this once the engine that started it has ended.
    outcome.Check(WaitFor([&] { return testsupport::EntryExists(helperReport + ".started"); }),
                  "the engine ended and its helper runs");
    outcome.Check(WaitForSingleObject(first.Process, 0) == WAIT_TIMEOUT, "the run waits for the helper");
    const TRun second = RunImage();
    outcome.Check(second.ExitCode == 0, "a second run succeeds meanwhile (" + Describe(second) + ")");
    testsupport::PutFile(go, "");
    const TRun firstRun = FinishImage(first);
    outcome.Check(firstRun.ExitCode == 0, "the first run ends with its engine's 0 (" + Describe(firstRun) + ")");
    std::vector<std::string> expected = FilesSeen(firstRun.Report);
    expected.push_back("EngineMarker.txt");
    std::sort(expected.begin(), expected.end());
    const std::vector<std::string> found = FilesSeen(testsupport::Content(helperReport));
    outcome.Check(expected.size() == 25 && found == expected,
                  "the helper found all " + std::to_string(expected.size()) + " files after the second run (found " +
                      std::to_string(found.size()) + ")");
    outcome.Check(NewSince(before).empty(), "once the helper ended, the first run removed its folder");
    for (const std::string& file : {helperReport, helperReport + ".started", go}) DeleteFileW(Wide(file).c_str());
}

// --- DLLs beside the image ------------------------------------------------------

// DLLs that are no KnownDLLs, among them those that Windows' KnownDLLs
// forward to (cryptbase.dll, cryptsp.dll) or load while a window, the shell
// or the security calls start, planted beside a copy of the image as in a
// download folder: none may be loaded, before WinMain or after it.
const char* const PlantedDllNames[] = {
    "cryptbase.dll", "cryptsp.dll", "bcrypt.dll", "bcryptprimitives.dll", "version.dll", "uxtheme.dll",
    "dwmapi.dll", "propsys.dll", "profapi.dll", "userenv.dll", "wtsapi32.dll", "sspicli.dll", "winmm.dll",
    "ntmarta.dll", "windows.storage.dll", "wldp.dll", "kernel.appcore.dll", "cfgmgr32.dll", "edputil.dll",
    "urlmon.dll", "iertutil.dll", "srvcli.dll", "netutils.dll", "apphelp.dll", "msasn1.dll", "wintrust.dll",
    "crypt32.dll", "secur32.dll", "mpr.dll", "linkinfo.dll", "ntshrui.dll", "textinputframework.dll",
    "coremessaging.dll", "coreuicomponents.dll", "wintypes.dll", "dbghelp.dll", "dbgcore.dll", "comctl32.dll",
    "shfolder.dll", "powrprof.dll", "umpdc.dll", "gpapi.dll", "samcli.dll", "logoncli.dll", "winsta.dll",
};

// marker_probe.dll, which lies beside this program.
std::string ProbeDll() {
    wchar_t own[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH);
    const std::string path = Utf8FromWide(own, length);
    return path.substr(0, path.find_last_of('\\')) + "\\marker_probe.dll";
}

void DllsBesideTheImage(TOutcome& outcome) {
    const std::string download = Settings.Work + "\\download";
    testsupport::RemoveTree(download);
    testsupport::MakeFolder(download);
    TImageStart start;
    start.Image = download + Settings.Image.substr(Settings.Image.find_last_of('\\'));
    outcome.Check(CopyFileW(Wide(Settings.Image).c_str(), Wide(start.Image).c_str(), TRUE) != 0, "the image is copied");
    for (const char* name : PlantedDllNames)
        outcome.Check(CopyFileW(Wide(ProbeDll()).c_str(), Wide(download + "\\" + name).c_str(), TRUE) != 0,
                      std::string("a probe is planted as ") + name);
    const TRun run = RunImage(start);
    // A probe that the loader took for an import lacks its functions: the image would not start at all.
    outcome.Check(run.ExitCode == 0 && IsRunsEngineFolder(run.EngineFolder()), "the engine ran (" + Describe(run) + ")");
    std::string loaded;
    for (const std::string& name : testsupport::Names(download))
        if (name.size() > 7 && name.compare(name.size() - 7, 7, ".loaded") == 0) loaded += " " + name;
    outcome.Check(loaded.empty(), "no DLL beside the image was loaded (loaded:" + loaded + ")");
    testsupport::RemoveTree(download);
    if (testsupport::RunsUnderWine())
        outcome.Unshown = "Wine's advapi32 implements RtlGenRandom itself, forwarding nothing to cryptbase.dll: "
                          "the resolution of static imports and their forwarders is shown on Windows only";
}

// --- left-overs -------------------------------------------------------------------

// A run whose engine asks for a restart (3010) leaves its folder whole, with
// its owner and DACL, as a run to be continued after the restart leaves it:
// the left-over of the rows below. Its run folder's name, empty when none was left.
std::string LeaveALeftOver(TOutcome& outcome) {
    const std::set<std::string> before = RunFolders();
    const TRun run = RunImageWith({{L"E2E_ENGINE_EXIT_CODE", L"3010"}});
    const std::vector<std::string> left = NewSince(before);
    const bool made = run.ExitCode == 3010 && left.size() == 1 && EngineFolderOf(left.front()) == run.EngineFolder();
    outcome.Check(made, "a run whose engine ends with 3010 leaves its folder (" + Describe(run) + ", " +
                            std::to_string(left.size()) + " left)");
    return made ? left.front() : std::string();
}

// --- the user's unelevated programs ---------------------------------------------

// A token as the running user's unelevated programs have it: the
// Administrators for deny only, no privilege but passing through folders,
// medium integrity. The elevated token's linked token would do as well, but
// without the TCB privilege Windows gives it only for identification.
class TUnelevatedUser {
   public:
    TUnelevatedUser() {
        HANDLE own = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY |
                                                       TOKEN_ADJUST_DEFAULT | TOKEN_ADJUST_SESSIONID,
                              &own))
            return;
        PSID administrators = nullptr;
        PSID medium = nullptr;
        if (ConvertStringSidToSidW(L"S-1-5-32-544", &administrators) &&
            ConvertStringSidToSidW(L"S-1-16-8192", &medium)) {
            SID_AND_ATTRIBUTES denyOnly = {administrators, 0};
            HANDLE restricted = nullptr;
            if (CreateRestrictedToken(own, DISABLE_MAX_PRIVILEGE, 1, &denyOnly, 0, nullptr, 0, nullptr, &restricted)) {
                TOKEN_MANDATORY_LABEL label = {{medium, SE_GROUP_INTEGRITY}};
                if (SetTokenInformation(restricted, TokenIntegrityLevel, &label,
                                        static_cast<DWORD>(sizeof label + GetLengthSid(medium))))
                    Token = restricted;
                else
                    CloseHandle(restricted);
            }
        }
        LocalFree(administrators);
        LocalFree(medium);
        CloseHandle(own);
    }
    ~TUnelevatedUser() {
        if (Token) CloseHandle(Token);
    }
    TUnelevatedUser(const TUnelevatedUser&) = delete;
    TUnelevatedUser& operator=(const TUnelevatedUser&) = delete;

    bool IsValid() const { return Token != nullptr; }
    // Runs `step` in this thread as the unelevated user; false when it could not be.
    bool Do(const std::function<void()>& step) const {
        if (!Token || !ImpersonateLoggedOnUser(Token)) return false;
        step();
        RevertToSelf();
        return true;
    }

   private:
    HANDLE Token = nullptr;
};

const char* const NoSplitTokenUnderWine =
    "Wine has no deny-only groups or integrity levels: every access there is the Unix user's";

std::string ShortNameOf(const std::string& path) {
    wchar_t shortName[MAX_PATH + 1] = {};
    const DWORD length = GetShortPathNameW(Wide(path).c_str(), shortName, MAX_PATH);
    return length > 0 && length <= MAX_PATH ? Utf8FromWide(shortName, length) : path;
}

bool Creates(const std::string& path) {
    const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    DeleteFileW(Wide(path).c_str());
    return true;
}

// While an engine runs: the user's program finds the run folder by its 8.3
// name and may read it (the user's read access), but writes, deletes and
// renames nothing in it.
void UnelevatedUserDuringARun(TOutcome& outcome) {
    if (testsupport::RunsUnderWine()) {
        outcome.Skipped = NoSplitTokenUnderWine;
        return;
    }
    const TUnelevatedUser user;
    outcome.Check(user.IsValid(), "an unelevated token is made");
    const std::set<std::string> before = RunFolders();
    const std::string release = Settings.Work + "\\unelevated.release";
    TStartedImage image;
    const bool started = StartWithStayingEngine(release, image);
    const std::vector<std::string> added = NewSince(before);
    outcome.Check(started && added.size() == 1, "a run starts an engine that stays");
    if (started && added.size() == 1) {
        const std::string runFolder = Settings.Base + "\\" + added.front();
        const std::string shortName = ShortNameOf(runFolder);
        if (shortName == runFolder)
            outcome.Unshown = "the volume makes no 8.3 names: the run folder was opened by its name";
        bool opened = false;
        bool wrote = true;
        bool removed = true;
        bool renamed = true;
        outcome.Check(user.Do([&] {
            const HANDLE folder = CreateFileW(Wide(shortName).c_str(), FILE_LIST_DIRECTORY,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
            opened = folder != INVALID_HANDLE_VALUE;
            if (opened) CloseHandle(folder);
            const std::string inner = shortName + "\\" + FolderName;
            wrote = Creates(shortName + "\\planted.dll") || Creates(inner + "\\version.dll");
            removed = DeleteFileW(Wide(inner + "\\Setup.ex_").c_str()) != 0;
            renamed = MoveFileW(Wide(inner + "\\Notes.txt").c_str(), Wide(inner + "\\Notes.old").c_str()) != 0;
        }),
                      "the steps ran as the unelevated user");
        outcome.Check(opened, "the run folder opens by its 8.3 name " + shortName + " (the user may read it)");
        outcome.Check(!wrote, "nothing can be written inside");
        outcome.Check(!removed && !renamed, "nothing inside can be deleted or renamed");
    }
    testsupport::PutFile(release, "");
    const TRun run = FinishImage(image);
    outcome.Check(run.ExitCode == 0 && NewSince(before).empty(),
                  "the run ends with its engine's 0 and removes its folder (" + Describe(run) + ")");
    DeleteFileW(Wide(release).c_str());
}

// After the engine ended: the user can neither delete nor rename what the run
// left; a day later, the next run removes it.
void UnelevatedUserAndALeftOver(TOutcome& outcome) {
    if (testsupport::RunsUnderWine()) {
        outcome.Skipped = NoSplitTokenUnderWine;
        return;
    }
    const TUnelevatedUser user;
    const std::string leftOver = LeaveALeftOver(outcome);
    if (leftOver.empty()) return;
    const std::string runFolder = Settings.Base + "\\" + leftOver;
    const std::string inner = EngineFolderOf(leftOver);
    bool changed = true;
    outcome.Check(user.Do([&] {
        changed = DeleteFileW(Wide(inner + "\\Setup.exe").c_str()) != 0 ||
                  MoveFileW(Wide(inner).c_str(), Wide(runFolder + "\\moved").c_str()) != 0 ||
                  MoveFileW(Wide(runFolder).c_str(), Wide(runFolder + "-moved").c_str()) != 0 ||
                  RemoveDirectoryW(Wide(runFolder).c_str()) != 0;
    }),
                  "the steps ran as the unelevated user");
    outcome.Check(!changed, "nothing of the left-over was deleted or renamed");
    outcome.Check(testsupport::EntryExists(inner + "\\Setup.exe"), "the left-over is whole");
    outcome.Check(testsupport::AgeTree(runFolder, 25), "the left-over is aged");
    const TRun next = RunImage();
    outcome.Check(next.ExitCode == 0, "the next run succeeds (" + Describe(next) + ")");
    outcome.Check(!testsupport::EntryExists(runFolder), "the next run removed the day-old left-over");
}

// The user's program waits for Setup.ex_ and holds it open for reading,
// sharing everything, while the run unpacks it: the run goes on, and leaves
// its folder whole while the file is still held when its engine has ended.
void SetupExHeldWhileTheRunUnpacks(TOutcome& outcome) {
    const TUnelevatedUser user;
    const bool wine = testsupport::RunsUnderWine();
    const std::set<std::string> before = RunFolders();
    std::atomic<bool> stop{false};
    std::atomic<bool> held{false};
    const HANDLE runEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread holder([&] {
        // As fast as it can: the moment between the file's writing and its unpacking is short.
        while (!stop && !held) {
            const std::vector<std::string> added = NewSince(before);
            if (added.empty()) continue;
            const std::string packed = EngineFolderOf(added.front()) + "\\Setup.ex_";
            HANDLE file = INVALID_HANDLE_VALUE;
            const auto open = [&] {
                file = CreateFileW(Wide(packed).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                   nullptr);
            };
            if (wine)
                open();
            else
                user.Do(open);
            if (file == INVALID_HANDLE_VALUE) continue;
            held = true;
            WaitForSingleObject(runEnded, RunTimeoutMs);
            CloseHandle(file);
        }
    });
    const TRun run = RunImage();
    stop = true;
    SetEvent(runEnded);
    holder.join();
    CloseHandle(runEnded);
    outcome.Check(run.ExitCode == 0 && IsRunsEngineFolder(run.EngineFolder()), "the engine ran (" + Describe(run) + ")");
    if (held) {
        outcome.Check(testsupport::EntryExists(run.EngineFolder() + "\\Setup.exe") &&
                          testsupport::EntryExists(run.EngineFolder() + "\\Setup.ex_"),
                      "the run's folder, a file of which was still held, is left whole");
    } else {
        outcome.Unshown = "the holder did not open Setup.ex_ before the run had unpacked it";
    }
    for (const std::string& folder : NewSince(before)) testsupport::RemoveTree(Settings.Base + "\\" + folder);
}

// A day-old left-over one of whose files a process still reads (a helper of
// its engine) stays whole; once nothing reads it, it goes.
void AnAgedLeftOverInUseStaysWhole(TOutcome& outcome) {
    const std::string leftOver = LeaveALeftOver(outcome);
    if (leftOver.empty()) return;
    const std::string runFolder = Settings.Base + "\\" + leftOver;
    const std::string inner = EngineFolderOf(leftOver);
    const std::vector<std::string> files = testsupport::Names(inner);
    outcome.Check(testsupport::AgeTree(runFolder, 25), "the left-over is aged");
    const HANDLE reader = CreateFileW(Wide(inner + "\\Notes.txt").c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                      nullptr);
    outcome.Check(reader != INVALID_HANDLE_VALUE, "a file of the left-over is held for reading");
    const TRun second = RunImage();
    outcome.Check(second.ExitCode == 0, "the next run succeeds (" + Describe(second) + ")");
    outcome.Check(testsupport::Names(inner) == files, "every file of the left-over is still there");
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    const TRun third = RunImage();
    outcome.Check(third.ExitCode == 0, "a later run succeeds (" + Describe(third) + ")");
    outcome.Check(!testsupport::EntryExists(runFolder), "once nothing reads it, a run removes it");
}

// A bootstrapper ended by force while its engine runs (a restart in the
// middle of an install ends both the same way): the engine keeps its hold
// and ends on its own; its run's folder is left, through a later run while
// it is young, and goes once it is a day old.
void ARunEndedByForceLeavesItsFolder(TOutcome& outcome) {
    const std::set<std::string> before = RunFolders();
    const std::string release = Settings.Work + "\\forced.release";
    TStartedImage first;
    outcome.Check(StartWithStayingEngine(release, first), "the run's engine runs");
    const std::vector<std::string> made = NewSince(before);
    if (first.Process) TerminateProcess(first.Process, 0xDEAD);
    const TRun forced = FinishImage(first);
    testsupport::PutFile(release, "");
    if (made.size() != 1) {
        outcome.Check(false, "one run folder (" + std::to_string(made.size()) + ")");
        return;
    }
    outcome.Check(forced.ExitCode == 0xDEAD, "the bootstrapper was ended by force (" + Describe(forced) + ")");
    const std::string runFolder = Settings.Base + "\\" + made.front();
    // The engine's hold ends with the engine: then the folder can be opened without sharing.
    const auto unheld = [&] {
        const HANDLE folder = CreateFileW(Wide(runFolder).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (folder == INVALID_HANDLE_VALUE) return false;
        CloseHandle(folder);
        return true;
    };
    outcome.Check(WaitFor(unheld), "the engine ended on its own");
    const TRun young = RunImage();
    outcome.Check(young.ExitCode == 0, "a later run succeeds (" + Describe(young) + ")");
    outcome.Check(testsupport::EntryExists(EngineFolderOf(made.front()) + "\\Setup.exe"),
                  "the young folder of the run ended by force is left whole");
    outcome.Check(testsupport::AgeTree(runFolder, 25), "the folder is aged");
    const TRun aged = RunImage();
    outcome.Check(aged.ExitCode == 0, "a run a day later succeeds (" + Describe(aged) + ")");
    outcome.Check(!testsupport::EntryExists(runFolder), "and removes the folder of the run ended by force");
    DeleteFileW(Wide(release).c_str());
}

// An engine may make paths far longer than MAX_PATH in its folder: the left-over still goes.
void ADeepLeftOverGoes(TOutcome& outcome) {
    const std::string leftOver = LeaveALeftOver(outcome);
    if (leftOver.empty()) return;
    std::string path = EngineFolderOf(leftOver);
    while (path.size() < 320) {
        path += "\\installed-by-an-engine-at-some-depth";
        CreateDirectoryW((L"\\\\?\\" + Wide(path)).c_str(), nullptr);
    }
    const HANDLE file = CreateFileW((L"\\\\?\\" + Wide(path + "\\member.bin")).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, 0, nullptr);
    outcome.Check(file != INVALID_HANDLE_VALUE, "a file " + std::to_string(path.size() + 11) + " characters deep is made");
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    outcome.Check(testsupport::AgeTree(Settings.Base + "\\" + leftOver, 25), "the left-over is aged");
    const TRun next = RunImage();
    outcome.Check(next.ExitCode == 0, "the next run succeeds (" + Describe(next) + ")");
    outcome.Check(!testsupport::EntryExists(Settings.Base + "\\" + leftOver), "a later run removed the deep left-over");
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

// --- what a deployment tool relies on ------------------------------------------

// The engine's path in a run folder of the base: its length is the same for every run.
std::size_t EnginePathLength() {
    return (Settings.Base + "\\Inst-" + std::string(32, '0') + "\\" + FolderName + "\\Setup.exe").size();
}

std::string ExpectedEngineCommandLine(const TRun& run, const std::wstring& arguments) {
    // The machine's command for programs, "%1" %*.
    return "\"" + run.EngineFolder() + "\\Setup.exe\" " + Utf8FromWide(arguments);
}

// Everything after the program name reaches the engine as typed.
void ArgumentsArriveExactly(TOutcome& outcome) {
    const bool imageHasBlanks = Settings.Image.find_first_of(" \t") != std::string::npos;
    const struct {
        const wchar_t* Arguments;
        bool UnquotedProgram;
    } cases[] = {
        {L"", false},
        {L"/S /v\"/qn REBOOT=ReallySuppress\"", false},
        {L"\"a b\" c   d\te ", false},
        {L"\"quote \\\" inside\" \\\"bare\\\"", false},
        {L"back\\\\\\\"slash \"ends\\\\\" trail\\\\", false},
        {L"\"\" \"\" x \"\"", false},
        {L"J\u00fcrgen \"\u0141ukasz W\u0105s\" \u0418\u0432\u0430\u043d \u674e\u5c0f\u9f8d \U0001F642", false},
        {L"/quiet /norestart", true},
    };
    for (const auto& c : cases) {
        const std::string label = "[" + Utf8FromWide(c.Arguments) + "]";
        if (c.UnquotedProgram && imageHasBlanks) continue;
        TImageStart start;
        start.Arguments = c.Arguments;
        start.UnquotedProgram = c.UnquotedProgram;
        const TRun run = RunImage(start);
        outcome.Check(run.ExitCode == 0 && run.EngineRan(), label + ": the engine ran (" + Describe(run) + ")");
        outcome.Check(run.Value("cmdline") == ExpectedEngineCommandLine(run, c.Arguments),
                      label + ": the engine's command line is " + run.Value("cmdline"));
    }
}

// The bootstrapper's exit code is its engine's, whatever it is; a folder is
// removed only after a 0 (an engine that asks for a restart may go on from it).
void EnginesExitCodeReturned(TOutcome& outcome) {
    const struct {
        const wchar_t* ExitCode;
        DWORD Expected;
        const wchar_t* Linger;  // seconds the engine stays
    } cases[] = {
        {L"0", 0, L"0"}, {L"1", 1, L"0"}, {L"3010", 3010, L"1"}, {L"1603", 1603, L"0"}, {L"2147483653", 2147483653u, L"0"},
    };
    for (const auto& c : cases) {
        const std::set<std::string> before = RunFolders();
        const TRun run = RunImageWith({{L"E2E_ENGINE_EXIT_CODE", c.ExitCode}, {L"E2E_ENGINE_LINGER", c.Linger}});
        const std::string label = "engine exit code " + Utf8FromWide(c.ExitCode);
        outcome.Check(run.EngineRan() && run.ExitCode == c.Expected, label + ": returned (" + Describe(run) + ")");
        const std::vector<std::string> left = NewSince(before);
        if (c.Expected == 0)
            outcome.Check(left.empty(), label + ": the run's folder is gone");
        else
            outcome.Check(left.size() == 1 && testsupport::EntryExists(run.EngineFolder() + "\\Setup.exe"),
                          label + ": the run's folder is left whole");
        for (const std::string& folder : left) testsupport::RemoveTree(Settings.Base + "\\" + folder);
    }
}

// The engine gets the show command the bootstrapper was given.
void ShowCommandPassedOn(TOutcome& outcome) {
    const WORD hidden = SW_HIDE;
    const WORD minimized = SW_SHOWMINNOACTIVE;
    const struct {
        const WORD* Show;
        const char* Expected;
    } cases[] = {{nullptr, "1"}, {&hidden, "0"}, {&minimized, "7"}};
    for (const auto& c : cases) {
        TImageStart start;
        start.Show = c.Show;
        const TRun run = RunImage(start);
        outcome.Check(run.ExitCode == 0 && run.Value("show") == c.Expected,
                      "started with " + std::string(c.Show ? std::to_string(*c.Show) : "no show command") +
                          ": the engine's is " + run.Value("show") + ", expected " + c.Expected);
    }
}

// Arguments as long as the engine's command line may be arrive whole; one
// character more, or the bootstrapper's own longest command line, is refused
// in the box with exit code 1, nothing cut and nothing started.
void LongestCommandLinePassedOrRefused(TOutcome& outcome) {
    const std::size_t engineRoom = LongestCommandLine - (EnginePathLength() + 3);
    const std::size_t imageRoom = LongestCommandLine - (Settings.Image.size() + 3);
    const std::wstring fits(engineRoom, L'x');
    TImageStart start;
    start.Arguments = fits;
    const TRun longest = RunImage(start);
    outcome.Check(longest.ExitCode == 0 && longest.Value("cmdline") == ExpectedEngineCommandLine(longest, fits),
                  "a command line for the engine of 32,766 characters arrives whole (" + Describe(longest) + ", " +
                      std::to_string(longest.Value("cmdline").size()) + " arrived)");
    if (imageRoom <= engineRoom) {
        outcome.Skipped = "the image's path is as long as the engine's, so no command line of the image can be too "
                          "long for the engine";
        return;
    }
    for (const std::size_t length : {engineRoom + 1, imageRoom}) {
        const std::set<std::string> before = RunFolders();
        start.Arguments = std::wstring(length, L'y');
        const TRun refused = RunImage(start);
        const std::string label = std::to_string(length) + " characters of arguments";
        outcome.Check(refused.ExitCode == 1 && !refused.EngineRan(),
                      label + ": exit code 1, nothing started (" + Describe(refused) + ", " + refused.Report.substr(0, 300) + ")");
        outcome.Check(refused.BoxText.find("32766") != std::string::npos,
                      label + ": the box says what Windows allows: " + refused.BoxText.substr(0, 200));
        for (const std::string& folder : NewSince(before)) {
            outcome.Check(testsupport::Names(EngineFolderOf(folder)).empty(), label + ": nothing was written");
            testsupport::RemoveTree(Settings.Base + "\\" + folder);
        }
    }
}

bool EventLogHolds(const std::string& source, const std::string& text) {
    const HANDLE log = OpenEventLogW(nullptr, L"Application");
    if (!log) return false;
    std::vector<BYTE> buffer(0x10000);
    bool found = false;
    DWORD read = 0;
    DWORD needed = 0;
    // The newest few hundred records suffice: the run has just written its own.
    for (int batch = 0; batch < 16 && !found &&
                        ReadEventLogW(log, EVENTLOG_SEQUENTIAL_READ | EVENTLOG_BACKWARDS_READ, 0, buffer.data(),
                                      static_cast<DWORD>(buffer.size()), &read, &needed);
         ++batch) {
        for (DWORD at = 0; at < read && !found;) {
            const auto* record = reinterpret_cast<const EVENTLOGRECORD*>(buffer.data() + at);
            const auto* recordSource = reinterpret_cast<const wchar_t*>(record + 1);
            const auto* strings = reinterpret_cast<const wchar_t*>(buffer.data() + at + record->StringOffset);
            found = record->EventType == EVENTLOG_ERROR_TYPE && Utf8FromWide(recordSource) == source &&
                    record->NumStrings == 1 && Utf8FromWide(strings).find(text) != std::string::npos;
            at += record->Length;
        }
    }
    CloseEventLog(log);
    return found;
}

// On a window station that no person sees (as a service's), a failure shows
// no box: its text goes to standard error and the Application event log, and
// the exit code is 1.
void NoBoxWithoutAPersonAtTheScreen(TOutcome& outcome) {
    const HWINSTA shown = GetProcessWindowStation();
    const std::wstring stationName = L"BootstrapperScenarios" + std::to_wstring(GetCurrentProcessId());
    const HWINSTA station = CreateWindowStationW(stationName.c_str(), 0, WINSTA_ALL_ACCESS, nullptr);
    HDESK desktop = nullptr;
    if (station && SetProcessWindowStation(station)) {
        desktop = CreateDesktopW(L"Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
        SetProcessWindowStation(shown);
    }
    outcome.Check(station && desktop, "a hidden window station with a desktop is made (" + std::to_string(GetLastError()) + ")");
    const std::string errors = Settings.Work + "\\unattended-stderr.txt";
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    const HANDLE errorFile = CreateFileW(Wide(errors).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
                                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    const std::set<std::string> before = RunFolders();
    TImageStart start;
    start.Desktop = stationName + L"\\Default";
    start.StandardError = errorFile;
    // A refusal: arguments that cannot reach the engine whole.
    start.Arguments = std::wstring(LongestCommandLine - (Settings.Image.size() + 3), L'z');
    const DWORD started = GetTickCount();
    // Nobody could close a box there: a box would keep the image until the bound.
    const TRun run = FinishImage(StartImage(start), 120000);
    const DWORD seconds = (GetTickCount() - started) / 1000;
    CloseHandle(errorFile);
    const std::string written = testsupport::Content(errors);
    outcome.Check(run.ExitCode == 1, "exit code 1 without anyone pressing a button (" + Describe(run) + ", " +
                                         std::to_string(seconds) + " s)");
    outcome.Check(written.rfind("Anwendungsfehler: Exception EEngineStartError im Modul ", 0) == 0 &&
                      written.find("32766") != std::string::npos && written.size() > 2 &&
                      written.compare(written.size() - 2, 2, "\r\n") == 0,
                  "standard error has the box's text: " + written.substr(0, 200));
    // Wine keeps no event log (its ReportEventW only traces): Windows only.
    if (!testsupport::RunsUnderWine())
        outcome.Check(EventLogHolds("Setup_Brivante12_Win64", "32766"), "the Application event log has the error");
    for (const std::string& folder : NewSince(before)) testsupport::RemoveTree(Settings.Base + "\\" + folder);
    if (desktop) CloseDesktop(desktop);
    if (station) CloseWindowStation(station);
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
        {"the engine's TMP, TEMP and PATH when the user's and the process's name an attacker's folder",
         EngineEnvironmentOfItsOwn},
        {"ten runs in a row of an engine ending with 0: no run folder left", TenRunsInARow},
        {"an earlier run's folder still held by its engine", HeldEarlierFolder},
        {"an engine whose helper outlives it, and a second run meanwhile", HelperOutlivesTheEngine},
        {"a base that is a link", BaseThatIsALink},
        {"DLLs named after those that are no KnownDLLs planted beside a copy of the image", DllsBesideTheImage},
        {"the unelevated user during a run: the folder by its 8.3 name, writing, deleting, renaming inside",
         UnelevatedUserDuringARun},
        {"the unelevated user and a left-over: deleting or renaming it", UnelevatedUserAndALeftOver},
        {"Setup.ex_ held open for reading by the user's program while the run unpacks it", SetupExHeldWhileTheRunUnpacks},
        {"a day-old left-over with a file still read by a process", AnAgedLeftOverInUseStaysWhole},
        {"a run ended by force leaves its folder, which goes once it is a day old", ARunEndedByForceLeavesItsFolder},
        {"a day-old left-over with a path of more than 300 characters", ADeepLeftOverGoes},
        {"arguments reach the engine exactly as typed", ArgumentsArriveExactly},
        {"the engine's exit code is the bootstrapper's; a folder stays after any but 0", EnginesExitCodeReturned},
        {"the engine gets the show command the bootstrapper was given", ShowCommandPassedOn},
        {"the longest command line passed whole, a longer one refused", LongestCommandLinePassedOrRefused},
        {"no box on a window station nobody sees: standard error, event log, exit code 1",
         NoBoxWithoutAPersonAtTheScreen},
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
            if (!outcome.Unshown.empty()) std::printf("   not shown here: %s\n", outcome.Unshown.c_str());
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
