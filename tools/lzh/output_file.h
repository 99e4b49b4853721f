// Output files that appear whole or not at all: written under a temporary name
// in the target's folder and renamed into place once complete.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lzhtool {

// A temporary name beside `target`, unique to this process.
std::string TemporaryNameFor(const std::string& target);

// Renames a complete temporary file to `target`. Without `force` an existing
// target is kept and the temporary file removed. Throws std::runtime_error.
void CommitOutput(const std::string& temporary, const std::string& target, bool force);

// Writes `bytes` to `target` through a temporary file. Throws std::runtime_error.
void WriteWholeFile(const std::string& target, const std::vector<std::uint8_t>& bytes, bool force);

// Throws std::runtime_error when `target` exists and `force` is not given.
void RefuseToOverwrite(const std::string& target, bool force);

}  // namespace lzhtool
