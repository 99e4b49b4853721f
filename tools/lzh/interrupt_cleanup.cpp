#include "interrupt_cleanup.h"

#include <array>
#include <atomic>
#include <cstring>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>

#include "runtime/wide_text.h"
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace lzhtool {

namespace {

// One slot per temporary file that exists at once: one per worker, and workers
// are at most 4,096. A slot's buffer is allocated on its first use and kept, so
// the handler never reads memory that is being freed.
constexpr std::size_t SlotCount = 4096;
constexpr std::size_t PathCapacity = 4096;

enum : int { SlotFree = 0, SlotFilling = 1, SlotArmed = 2 };

struct TSlot {
    std::atomic<int> State{SlotFree};
    std::atomic<char*> Path{nullptr};
};

std::array<TSlot, SlotCount> Slots;

// Async-signal-safe: atomics that are lock-free, and unlink.
void RemoveArmedNames() {
    for (TSlot& slot : Slots) {
        if (slot.State.load() != SlotArmed) continue;
        const char* path = slot.Path.load();
#ifdef _WIN32
        std::wstring wide;
        if (path != nullptr && runtime::TryWideFromUtf8(path, wide)) DeleteFileW(wide.c_str());
#else
        if (path != nullptr) unlink(path);
#endif
    }
}

#ifdef _WIN32

BOOL WINAPI OnConsoleEvent(DWORD) {
    // The files are opened with FILE_SHARE_DELETE: each goes when its last handle closes, as the process ends.
    RemoveArmedNames();
    return FALSE;  // the next handler, the system's, ends the process
}

#else

constexpr std::array<int, 4> EndingSignals{SIGINT, SIGTERM, SIGHUP, SIGPIPE};

void OnEndingSignal(int signal) {
    RemoveArmedNames();
    // SA_RESETHAND has restored the default action and SA_NODEFER leaves the
    // signal unblocked, so this ends the process with the signal's own status.
    raise(signal);
}

#endif

}  // namespace

void InstallInterruptCleanup() {
    static_assert(std::atomic<int>::is_always_lock_free && std::atomic<char*>::is_always_lock_free,
                  "the signal handler reads the slots");
#ifdef _WIN32
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (const int signal : EndingSignals) {
        // A signal ignored by whoever started the process stays ignored, as the shell expects of
        // background jobs (SIGINT) and nohup (SIGHUP); SIGPIPE then shows as EPIPE, an error.
        struct sigaction previous {};
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
#endif
}

TTemporaryName::TTemporaryName(const std::string& path) : Slot(SlotCount) {
    if (path.size() >= PathCapacity) throw std::runtime_error(path + ": the name is too long for a temporary file");
    for (std::size_t i = 0; i < SlotCount && Slot == SlotCount; ++i) {
        int expected = SlotFree;
        if (Slots[i].State.compare_exchange_strong(expected, SlotFilling)) Slot = i;
    }
    if (Slot == SlotCount) throw std::runtime_error(path + ": too many temporary files at once");
    TSlot& slot = Slots[Slot];
    if (slot.Path.load() == nullptr) slot.Path.store(new char[PathCapacity]);
    std::memcpy(slot.Path.load(), path.c_str(), path.size() + 1);
    slot.State.store(SlotArmed);
}

TTemporaryName::~TTemporaryName() { Slots[Slot].State.store(SlotFree); }

}  // namespace lzhtool
