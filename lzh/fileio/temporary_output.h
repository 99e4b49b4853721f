// An output file written under a new temporary name in the target's folder and
// put in place only when it is complete, so that a failure leaves a file
// already at the target as it was and nothing of its own behind.
#pragma once

#include <string>

#include "lzh/fileio/file_io.h"

namespace lzh::fileio {

class TTemporaryOutput {
   public:
    // Creates the temporary file beside target, under a name that no file has
    // (created exclusively); Handle() is InvalidHandle when that fails.
    explicit TTemporaryOutput(const std::string& target);
    // Unless committed: closes the temporary file and deletes it.
    ~TTemporaryOutput();
    TTemporaryOutput(const TTemporaryOutput&) = delete;
    TTemporaryOutput& operator=(const TTemporaryOutput&) = delete;

    TFileHandle Handle() const { return Temporary; }

    // Flushes and closes the file and renames it over the target. False when the
    // flush, the close or the rename fails; the temporary file is then deleted
    // and the target left as it was.
    bool Commit();

   private:
    void Discard();

    std::string Target;
    std::string TemporaryPath;
    TFileHandle Temporary = InvalidHandle;
};

}  // namespace lzh::fileio
