// The number of processors this process may keep busy at once: those its
// affinity mask allows, and on Linux no more than its cgroup's CPU quota
// grants. The encoder's default thread count, and the tool's default -j.
#pragma once

namespace lzh {

// At least 1.
unsigned UsableCpus();

}  // namespace lzh
