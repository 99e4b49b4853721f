#include "launcher/safe_extraction/engine_job.h"

namespace launcher {

namespace {

// Windows does not promise to deliver every notice of a job: the count of its
// processes is read again after each notice and at least this often.
constexpr DWORD RecountIntervalMs = 5000;

bool IsEmpty(HANDLE job) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting = {};
    return QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                     nullptr) &&
           accounting.ActiveProcesses == 0;
}

}  // namespace

TEngineJob::TEngineJob() {
    TOwnedHandle job(CreateJobObjectW(nullptr, nullptr));
    TOwnedHandle port(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
    if (!job.IsValid() || !port.IsValid()) return;
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT association = {};
    association.CompletionKey = job.Get();
    association.CompletionPort = port.Get();
    if (!SetInformationJobObject(job.Get(), JobObjectAssociateCompletionPortInformation, &association,
                                 sizeof association))
        return;
    Job = std::move(job);
    Port = std::move(port);
}

void TEngineJob::WaitUntilEmpty() const {
    // A job whose count cannot be read ends with the notice that its last process ended.
    while (!IsEmpty(Job.Get())) {
        DWORD message = 0;
        ULONG_PTR key = 0;
        LPOVERLAPPED detail = nullptr;
        if (GetQueuedCompletionStatus(Port.Get(), &message, &key, &detail, RecountIntervalMs) &&
            message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO && key == reinterpret_cast<ULONG_PTR>(Job.Get()))
            return;
    }
}

}  // namespace launcher
