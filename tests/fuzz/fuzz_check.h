// The one way a fuzz target reports a finding: a message and an abort, which
// libFuzzer records as a crash with its input and the replay driver as a
// failed test.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzsupport {

inline void Require(bool holds, const std::string& what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz finding: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace fuzzsupport
