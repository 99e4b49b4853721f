// The tool's commands. Each returns the process exit status (0 success,
// 1 failure) and reports on standard output and standard error.
#pragma once

#include <string>
#include <vector>

namespace lzhtool {

// Compresses IN into OUT; greedy picks the faster parse that gives a larger file.
int PackCommand(const std::string& in, std::string out, bool force, bool greedy);
int UnpackCommand(const std::string& in, const std::string& out, bool force);
int TestCommand(const std::vector<std::string>& files);
int InfoCommand(const std::vector<std::string>& files);

// The naming rule of compressed payload files: the last character becomes "_".
std::string PackedNameFor(const std::string& in);

}  // namespace lzhtool
