// The job object that holds the setup engine and everything it starts. A
// setup engine commonly hands work to a helper, relaunches itself or goes on
// after a restart, and ends: the run lasts, and its folders stay held, for
// as long as any process of the job is left. The job sets no limits, so no
// process may leave it (CREATE_BREAKAWAY_FROM_JOB is refused); otherwise the
// engine and its processes run as they would without it, and go on when the
// bootstrapper is ended by force.
#pragma once

#include <windows.h>

#include "launcher/common/owned_handle.h"

namespace launcher {

class TEngineJob {
   public:
    // A new, unnamed job with a completion port for its notices. Where none
    // can be had, the object holds none (IsUsable() is false).
    TEngineJob();

    bool IsUsable() const { return Job.IsValid() && Port.IsValid(); }
    // The job handle, for PROC_THREAD_ATTRIBUTE_JOB_LIST.
    HANDLE Get() const { return Job.Get(); }

    // Blocks, without using the processor, until no process of the job is left.
    void WaitUntilEmpty() const;

   private:
    TOwnedHandle Job;
    TOwnedHandle Port;
};

}  // namespace launcher
