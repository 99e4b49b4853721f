/*
 * Runs a caller's routine on a pthread through a small adapter and turns a failed start into an
 * exception.
 */
#include "lzh/common/worker_threads.h"

#include <system_error>

namespace lzh {

namespace {

void* RunThreadWork(void* work) {
    const TThreadWork& run = *static_cast<const TThreadWork*>(work);
    run.Routine(run.Argument);
    return nullptr;
}

}  // namespace

TThread StartThread(const TThreadWork& work) {
    TThread thread;
    const int error = pthread_create(&thread, nullptr, RunThreadWork, const_cast<TThreadWork*>(&work));
    // pthread_create returns its error number instead of setting errno, so that value goes into
    // the exception.
    if (error != 0) throw std::system_error(error, std::generic_category(), "LZH : no worker thread");
    return thread;
}

void JoinThread(TThread thread) noexcept { pthread_join(thread, nullptr); }

}  // namespace lzh
