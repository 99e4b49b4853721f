// Output files that appear whole or not at all: written under a temporary name
// in the target's folder and renamed into place once complete. Paths are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace lzhtool {

// Throws std::runtime_error when `target` exists and `force` is not given.
void RefuseToOverwrite(const std::string& target, bool force);

// A file being written under a temporary name beside `target`, unique to this
// process and this object. Commit renames it into place; otherwise it is removed.
// Failures throw std::runtime_error naming the target.
class TOutputFile {
   public:
    TOutputFile(std::string target, bool force);
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    void Write(const std::uint8_t* bytes, std::size_t count);
    // Without `force` an existing target is still kept, and this file removed.
    void Commit();

   private:
    std::string Target;
    std::string Temporary;
    bool Force;
    std::ofstream Stream;
    bool Committed = false;
};

// Writes `bytes` to `target` through a TOutputFile.
void WriteWholeFile(const std::string& target, const std::vector<std::uint8_t>& bytes, bool force);

}  // namespace lzhtool
