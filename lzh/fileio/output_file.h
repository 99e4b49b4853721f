// The output of the file form, by what stands at its path: a file written
// whole or not at all (a temporary file renamed over the path when complete),
// or a device, FIFO or socket that is written into and never replaced. A link
// at the path is replaced itself, never written through.
#pragma once

#include <optional>
#include <string>

#include "lzh/fileio/file_io.h"
#include "lzh/fileio/temporary_output.h"

namespace lzh::fileio {

class TOutputFile {
   public:
    // Handle() is InvalidHandle when the output cannot be had (its temporary
    // file or the special file's open failed).
    explicit TOutputFile(const std::string& target);
    // Unless committed: a temporary file is closed and deleted, a special file closed.
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    TFileHandle Handle() const;

    // Puts the output in place: a temporary file flushed, closed and renamed
    // over the target, a special file closed (a device has no storage of its
    // own to commit, so it is not flushed). False when any step fails.
    bool Commit();

   private:
    std::optional<TTemporaryOutput> Temporary;
    TFileHandle Special = InvalidHandle;
};

}  // namespace lzh::fileio
