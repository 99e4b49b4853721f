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
#include <sddl.h>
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

#include "aged_tree.h"
#include "folder_links.h"
#include "launcher/safe_extraction/base_folder.h"
#include "launcher/safe_extraction/extraction_folder.h"
#include "launcher/safe_extraction/run_folder_name.h"
#include "runtime/wide_text.h"
#include "support/wide_paths.h"
#include "support/wine.h"

namespace {

using runtime::Utf8FromWide;
using testsupport::Wide;

const std::string FolderName = "Inst-Setup_Brivante12_Win64";
const std::string BoxCaption = "Anwendungsfehler";
// Upper bounds that only end a hung scenario; every wait ends at its event.
constexpr DWORD RunTimeoutMs = 120000;
constexpr DWORD EventTimeoutMs = 60000;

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

HANDLE StartImage(const std::map<std::wstring, std::wstring>& environment, const std::string& image = Settings.Image) {
    std::wstring commandLine = L"\"" + Wide(image) + L"\"";
    std::wstring block = EnvironmentWith(environment);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(Wide(image).c_str(), commandLine.data(), nullptr, nullptr, FALSE,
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

bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs = EventTimeoutMs) {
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
void WaitForEnginesToEnd() { WaitFor([] { return RunningEngines().empty(); }, RunTimeoutMs); }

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
    const std::string ready = Settings.Work + "\\repoint.ready";
    DeleteFileW(Wide(ready).c_str());
    testsupport::PutFile(script,
                         "n=$(ls -A \"$1\" | wc -l)\n"
                         ": > \"$5\"\n"
                         "until [ -e \"$2\" ] || [ \"$(ls -A \"$1\" | wc -l)\" != \"$n\" ]; do :; done\n"
                         "ln -sfn \"$3\" \"$4\"\n");
    const std::size_t slash = link.find_last_of('\\');
    const std::string unixLink = detail::UnixPath(Wide(link.substr(0, slash))) + "/" + link.substr(slash + 1);
    std::wstring commandLine = L"/usr/bin/timeout 30 /bin/sh " + detail::Quoted(detail::UnixPath(Wide(script))) + L" " +
                               detail::Quoted(detail::UnixPath(Wide(Settings.Base))) + L" " +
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
    // The loop counts the base's entries first, and says so.
    WaitFor([&] { return testsupport::EntryExists(ready); });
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
    // Whatever the run started exists once the bootstrapper has ended.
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

// The folders that runs left, aged by a day, as if the next run came that much later.
void AgeLeftFolders(TOutcome& outcome, const std::set<std::string>& before) {
    for (const std::string& folder : NewSince(before))
        outcome.Check(testsupport::AgeTree(Settings.Base + "\\" + folder, 25), "a left folder is aged: " + folder);
}

// Each run's engine ends; the next run comes a day later: no earlier run's
// folder is left, whatever the newest run leaves. Files of the run folders'
// pattern and other names of the prefix, planted first and listed before
// them, change nothing.
void TenRunsInARow(TOutcome& outcome) {
    std::vector<std::string> planted;
    for (int i = 0; i < 16; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "\\Inst-%032x", i);
        planted.push_back(Settings.Base + name);
    }
    for (int i = 0; i < 64; ++i) planted.push_back(Settings.Base + "\\Inst-!" + std::to_string(i));
    for (const std::string& path : planted) testsupport::PutFile(path, "planted");
    const std::set<std::string> before = RunFolders();
    std::vector<std::string> made;
    for (int run = 1; run <= 10; ++run) {
        AgeLeftFolders(outcome, before);
        const std::set<std::string> now = RunFolders();
        const TRun result = RunImage();
        const std::vector<std::string> added = NewSince(now);
        outcome.Check(result.ExitCode == 0, "run " + std::to_string(run) + ": exit code 0");
        outcome.Check(added.size() == 1 && WaitForEngine(EngineFolderOf(added.front())),
                      "run " + std::to_string(run) + ": the engine ran");
        made.insert(made.end(), added.begin(), added.end());
        WaitForEnginesToEnd();
    }
    outcome.Check(made.size() == 10, "ten folders were made");
    std::string left;
    for (std::size_t i = 0; i + 1 < made.size(); ++i)
        if (testsupport::EntryExists(Settings.Base + "\\" + made[i])) left += " " + made[i];
    outcome.Check(left.empty(), "no earlier run's folder is left (left:" + left + ")");
    for (const std::string& path : planted) {
        outcome.Check(testsupport::Content(path) == "planted", "a planted file is left alone: " + path);
        DeleteFileW(Wide(path).c_str());
    }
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
    // Aged as a day-old folder, which would go if nothing held it.
    AgeLeftFolders(outcome, before);
    const TRun second = RunImage();
    outcome.Check(second.ExitCode == 0, "the next run succeeds (exit code " + std::to_string(second.ExitCode) + ")");
    outcome.Check(testsupport::EntryExists(EngineFolderOf(first.front()) + "\\Setup.exe"), "the held folder is left");
    WaitForEnginesToEnd();
    AgeLeftFolders(outcome, before);
    RunImage();
    WaitForEnginesToEnd();
    outcome.Check(!testsupport::EntryExists(held), "once the engine ended, a later run removed its folder");
}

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
    const std::string image = download + Settings.Image.substr(Settings.Image.find_last_of('\\'));
    outcome.Check(CopyFileW(Wide(Settings.Image).c_str(), Wide(image).c_str(), TRUE) != 0, "the image is copied");
    for (const char* name : PlantedDllNames)
        outcome.Check(CopyFileW(Wide(ProbeDll()).c_str(), Wide(download + "\\" + name).c_str(), TRUE) != 0,
                      std::string("a probe is planted as ") + name);
    const std::set<std::string> before = RunFolders();
    const TRun run = FinishImage(StartImage({}, image));
    const std::vector<std::string> added = NewSince(before);
    // A probe that the loader took for an import lacks its functions: the image would not start at all.
    outcome.Check(run.ExitCode == 0, "exit code 0 (got " + std::to_string(run.ExitCode) + ")");
    outcome.Check(added.size() == 1 && WaitForEngine(EngineFolderOf(added.front())), "the engine ran");
    WaitForEnginesToEnd();
    std::string loaded;
    for (const std::string& name : testsupport::Names(download))
        if (name.size() > 7 && name.compare(name.size() - 7, 7, ".loaded") == 0) loaded += " " + name;
    outcome.Check(loaded.empty(), "no DLL beside the image was loaded (loaded:" + loaded + ")");
    testsupport::RemoveTree(download);
    if (testsupport::RunsUnderWine())
        outcome.Unshown = "Wine's advapi32 implements RtlGenRandom itself, forwarding nothing to cryptbase.dll: "
                          "the resolution of static imports and their forwarders is shown on Windows only";
}

// A run folder in the machine's temporary folder as a run that was cut short
// leaves it, made by the launcher's own code (so with its owner and DACL),
// whatever the engine's end does to the folders of runs that finish; the name
// of the run folder.
std::string LeaveALeftOver() {
    const launcher::TBaseFolder base;
    const launcher::TExtractionFolder folder(base);
    for (const char* name : {"Notes.txt", "Setup.ex_", "Setup.exe"}) {
        const launcher::TOwnedHandle file = folder.CreateFile(name);
        DWORD written = 0;
        WriteFile(file.Get(), name, 4, &written, nullptr);
    }
    return Utf8FromWide(folder.RunFolderName());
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
    const TRun run = RunImage({{L"E2E_ENGINE_LINGER", L"8"}});
    const std::vector<std::string> added = NewSince(before);
    outcome.Check(run.ExitCode == 0 && added.size() == 1 && WaitForEngine(EngineFolderOf(added.front())),
                  "a run starts an engine that stays");
    if (added.size() != 1) return;
    const std::string runFolder = Settings.Base + "\\" + added.front();
    const std::string shortName = ShortNameOf(runFolder);
    if (shortName == runFolder) outcome.Unshown = "the volume makes no 8.3 names: the run folder was opened by its name";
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
    WaitForEnginesToEnd();
}

// After the engine ended: the user can neither delete nor rename what the run left.
void UnelevatedUserAndALeftOver(TOutcome& outcome) {
    if (testsupport::RunsUnderWine()) {
        outcome.Skipped = NoSplitTokenUnderWine;
        return;
    }
    const TUnelevatedUser user;
    const std::string leftOver = LeaveALeftOver();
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
    // It goes with the next run, a day later.
    outcome.Check(testsupport::AgeTree(runFolder, 25), "the left-over is aged");
    RunImage();
    WaitForEnginesToEnd();
}

// The user's program waits for Setup.ex_ and holds it open for reading,
// sharing everything, while the run unpacks it: the run goes on.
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
                file = CreateFileW(Wide(packed).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
            };
            if (wine) open(); else user.Do(open);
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
    const std::vector<std::string> added = NewSince(before);
    outcome.Check(run.ExitCode == 0, "exit code 0 (got " + std::to_string(run.ExitCode) + "; box: " + run.BoxText + ")");
    outcome.Check(added.size() == 1 && WaitForEngine(EngineFolderOf(added.front())), "the engine ran");
    if (!held) outcome.Unshown = "the holder did not open Setup.ex_ before the run had unpacked it";
    WaitForEnginesToEnd();
}

// --- left-overs -------------------------------------------------------------------

// A day-old left-over one of whose files a process still reads (a helper of
// its engine) stays whole; once nothing reads it, it goes.
void AnAgedLeftOverInUseStaysWhole(TOutcome& outcome) {
    const std::string leftOver = LeaveALeftOver();
    const std::string runFolder = Settings.Base + "\\" + leftOver;
    const std::string inner = EngineFolderOf(leftOver);
    const std::vector<std::string> files = testsupport::Names(inner);
    outcome.Check(testsupport::AgeTree(runFolder, 25), "the left-over is aged");
    const HANDLE reader = CreateFileW(Wide(inner + "\\Notes.txt").c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                      nullptr);
    outcome.Check(reader != INVALID_HANDLE_VALUE, "a file of the left-over is held for reading");
    const TRun second = RunImage();
    outcome.Check(second.ExitCode == 0, "the next run succeeds");
    outcome.Check(testsupport::Names(inner) == files, "every file of the left-over is still there");
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    WaitForEnginesToEnd();
    RunImage();
    WaitForEnginesToEnd();
    outcome.Check(!testsupport::EntryExists(runFolder), "once nothing reads it, a run removes it");
}

// An engine may make paths far longer than MAX_PATH in its folder: the left-over still goes.
void ADeepLeftOverGoes(TOutcome& outcome) {
    const std::string leftOver = LeaveALeftOver();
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
    RunImage();
    WaitForEnginesToEnd();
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
        {"DLLs named after those that are no KnownDLLs planted beside a copy of the image", DllsBesideTheImage},
        {"the unelevated user during a run: the folder by its 8.3 name, writing, deleting, renaming inside",
         UnelevatedUserDuringARun},
        {"the unelevated user and a left-over: deleting or renaming it", UnelevatedUserAndALeftOver},
        {"Setup.ex_ held open for reading by the user's program while the run unpacks it", SetupExHeldWhileTheRunUnpacks},
        {"a day-old left-over with a file still read by a process", AnAgedLeftOverInUseStaysWhole},
        {"a day-old left-over with a path of more than 300 characters", ADeepLeftOverGoes},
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
