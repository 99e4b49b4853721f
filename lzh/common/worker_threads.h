// Threads started and joined through the system's thread interface, which takes
// no memory from the C++ heap (a std::thread allocates its state there), so
// that a worker of an object with a caller's allocator takes nothing else.
#pragma once

#include <pthread.h>

namespace lzh {

using TThread = pthread_t;

// What a thread runs: Routine(Argument). The caller keeps it until the thread is joined.
struct TThreadWork {
    void (*Routine)(void* argument);
    void* Argument;
};

// Starts a thread that runs work; raises std::system_error when the system starts none.
TThread StartThread(const TThreadWork& work);
// Waits for the thread to end.
void JoinThread(TThread thread) noexcept;

}  // namespace lzh
