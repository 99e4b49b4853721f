/*
 * Counts the processors in the process's affinity mask, or the hardware's when the mask cannot be
 * read.
 */
#include <windows.h>

#include <algorithm>
#include <thread>

#include "lzh/common/usable_cpus.h"

namespace lzh {

unsigned UsableCpus() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    unsigned cpus = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
        // Each round clears the lowest set bit: 1011 takes three.
        for (; process != 0; process &= process - 1) ++cpus;
    } else {
        cpus = std::thread::hardware_concurrency();
    }
    return std::max(cpus, 1u);
}

}  // namespace lzh
