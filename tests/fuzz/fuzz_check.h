// The one way a fuzz target reports a finding: a message and an abort, which
// libFuzzer records as a crash with its input and the replay driver as a
// failed test.
//
// A check that holds must cost nothing beyond its test: the targets make
// checks once per byte, and under AddressSanitizer every heap allocation
// records a stack trace. So the message is a fixed text, or a procedure that
// composes it only when the check fails.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>

namespace fuzzsupport {

[[noreturn]] inline void ReportFinding(const char* what) {
    std::fprintf(stderr, "fuzz finding: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

inline void Require(bool holds, const char* what) {
    if (!holds) ReportFinding(what);
}

// `describe` returns the message as a std::string; it runs only on a finding.
template <typename TDescribe, typename = std::enable_if_t<std::is_invocable_r_v<std::string, TDescribe>>>
void Require(bool holds, TDescribe describe) {
    if (!holds) ReportFinding(describe().c_str());
}

}  // namespace fuzzsupport
