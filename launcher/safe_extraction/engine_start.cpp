/*
 * Creates a process suspended, in the given job if possible and otherwise on its own, lets it run,
 * and waits for its end. The calls belong in the order StartSetupEngine, ResumeSetupEngine,
 * WaitForSetupEngine: a wait before the resume would block on a process that cannot end by itself.
 * TStartedEngine carries the handles between them, and its InJob flag decides whether the wait is
 * for the whole job or for the one process.
 */
#include "launcher/safe_extraction/engine_start.h"

#include <memory>
#include <type_traits>
#include <vector>

#include "launcher/safe_extraction/safety_error.h"
#include "runtime/wide_text.h"

namespace launcher {

namespace {

std::string NotStartedMessage(const std::wstring& program, DWORD error) {
    return "Das Setup-Programm " + runtime::Utf8FromWide(program) + " l\u00e4sst sich nicht starten: Fehler " +
           std::to_string(error) + ".";
}
std::string NoExitCodeMessage(DWORD error) {
    return "Das Ergebnis des Setup-Programms l\u00e4sst sich nicht lesen: Fehler " + std::to_string(error) + ".";
}

WORD OwnShowCommand() {
    STARTUPINFOW own = {};
    own.cb = sizeof own;
    GetStartupInfoW(&own);
    // wShowWindow means something only when the flag is set.
    return (own.dwFlags & STARTF_USESHOWWINDOW) != 0 ? own.wShowWindow : static_cast<WORD>(SW_SHOWNORMAL);
}

struct TDeleteAttributes {
    void operator()(LPPROC_THREAD_ATTRIBUTE_LIST list) const { DeleteProcThreadAttributeList(list); }
};

// An attribute list naming the job, so that the process is created in it
// (Windows 10 and later); null where the system cannot make one.
class TJobAttribute {
   public:
    explicit TJobAttribute(HANDLE job) : Job(job) {
        SIZE_T size = 0;
        // This first call is expected to fail; it only reports how many bytes a list with one
        // attribute needs.
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        Memory.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(Memory.data());
        if (size == 0 || !InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
        // Owned only once it is initialized, so that DeleteProcThreadAttributeList never runs on
        // raw memory.
        List.reset(list);
        if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, &Job, sizeof Job, nullptr, nullptr))
            List.reset();
    }
    LPPROC_THREAD_ATTRIBUTE_LIST Get() const { return List.get(); }

   private:
    // The list refers to the handle's storage until it is deleted.
    HANDLE Job;
    std::vector<unsigned char> Memory;
    // Declared last and so destroyed first, while the memory it lies in and the handle it refers
    // to still exist.
    std::unique_ptr<std::remove_pointer_t<LPPROC_THREAD_ATTRIBUTE_LIST>, TDeleteAttributes> List;
};

bool Create(const TEngineStart& start, LPPROC_THREAD_ATTRIBUTE_LIST attributes, PROCESS_INFORMATION& process,
            DWORD& error) {
    STARTUPINFOEXW startup = {};
    // The size has to match the flags below: the extended structure goes with
    // EXTENDED_STARTUPINFO_PRESENT, the plain one without it.
    startup.StartupInfo.cb = attributes ? sizeof startup : sizeof startup.StartupInfo;
    startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = OwnShowCommand();
    startup.lpAttributeList = attributes;
    // CreateProcessW may write into the command line it is given. The copy keeps `start` unchanged
    // for a second attempt without the job.
    std::wstring commandLine = start.CommandLine;
    std::wstring environment = start.Environment;
    const DWORD flags =
        CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED | (attributes ? EXTENDED_STARTUPINFO_PRESENT : 0);
    if (CreateProcessW(start.Program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags, environment.data(),
                       start.Folder.c_str(), &startup.StartupInfo, &process))
        return true;
    error = GetLastError();
    return false;
}

// What CreateProcessW says when the job cannot be joined: a system without
// the attribute, or a job of this process's own that does not allow another.
bool IsRefusalOfTheJob(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_PARAMETER;
}

}  // namespace

TStartedEngine StartSetupEngine(const TEngineStart& start, const TEngineJob& job) {
    PROCESS_INFORMATION process = {};
    DWORD error = ERROR_SUCCESS;
    TStartedEngine engine;
    if (job.IsUsable()) {
        const TJobAttribute attribute(job.Get());
        engine.InJob = attribute.Get() && Create(start, attribute.Get(), process, error);
        // Only a refusal of the job is worth a second attempt. ERROR_FILE_NOT_FOUND, for example,
        // would come again without the job and is thrown at once, while ERROR_ACCESS_DENIED falls
        // through to the attempt below, whose own error is reported if that fails too.
        if (!engine.InJob && attribute.Get() && !IsRefusalOfTheJob(error))
            throw EEngineStartError(NotStartedMessage(start.Program, error));
    }
    if (!engine.InJob && !Create(start, nullptr, process, error))
        throw EEngineStartError(NotStartedMessage(start.Program, error));
    engine.Process = TOwnedHandle(process.hProcess);
    engine.Thread = TOwnedHandle(process.hThread);
    engine.Program = start.Program;
    return engine;
}

void ResumeSetupEngine(const TStartedEngine& engine) {
    // On success ResumeThread returns the earlier suspend count, so only the value -1 is a
    // failure.
    if (ResumeThread(engine.Thread.Get()) == static_cast<DWORD>(-1))
        throw EEngineStartError(NotStartedMessage(engine.Program, GetLastError()));
}

DWORD WaitForSetupEngine(const TStartedEngine& engine, const TEngineJob& job) {
    // An engine that ends after starting a helper leaves the job occupied, and the wait goes on
    // until the helper has ended as well.
    if (engine.InJob)
        job.WaitUntilEmpty();
    else
        WaitForSingleObject(engine.Process.Get(), INFINITE);
    DWORD exitCode = 0;
    // The open process handle keeps the exit code readable after the process has ended, however
    // long its helpers ran on. Read before the end, it would be STILL_ACTIVE.
    if (!GetExitCodeProcess(engine.Process.Get(), &exitCode)) throw EEngineStartError(NoExitCodeMessage(GetLastError()));
    return exitCode;
}

}  // namespace launcher
