#include "lzh/common/usable_cpus.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace lzh {

namespace {

#if defined(__linux__)
// The processors of the affinity mask, or 0 when it cannot be read.
unsigned AffinityCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    return static_cast<unsigned>(CPU_COUNT(&set));
}

// The processors a cgroup v2 cpu.max ("QUOTA PERIOD" or "max PERIOD") grants,
// rounded up, or 0 for no limit or no such file.
unsigned QuotaCpus(const std::string& path) {
    std::ifstream file(path);
    std::string quota;
    long long period = 0;
    if (!(file >> quota >> period) || quota == "max" || period <= 0) return 0;
    try {
        const long long q = std::stoll(quota);
        if (q <= 0) return 0;
        return static_cast<unsigned>(std::max<long long>(1, (q + period - 1) / period));
    } catch (const std::exception&) {
        return 0;
    }
}

// The smallest quota of the process's own cgroup and those above it (the
// process's view of the hierarchy is rooted at /sys/fs/cgroup), or 0.
unsigned CgroupCpus() {
    std::ifstream self("/proc/self/cgroup");
    std::string path;
    for (std::string line; std::getline(self, line);)
        if (line.rfind("0::", 0) == 0) path = line.substr(3);
    unsigned least = 0;
    for (;;) {
        const unsigned cpus = QuotaCpus("/sys/fs/cgroup" + path + "/cpu.max");
        if (cpus > 0 && (least == 0 || cpus < least)) least = cpus;
        const std::size_t slash = path.find_last_of('/');
        if (path.empty() || slash == std::string::npos) break;
        path.erase(slash);
    }
    return least;
}
#endif

}  // namespace

unsigned UsableCpus() {
    unsigned cpus = std::thread::hardware_concurrency();
#if defined(__linux__)
    if (const unsigned affinity = AffinityCpus(); affinity > 0) cpus = affinity;
    if (const unsigned quota = CgroupCpus(); quota > 0 && (cpus == 0 || quota < cpus)) cpus = quota;
#endif
    return std::max(cpus, 1u);
}

}  // namespace lzh
