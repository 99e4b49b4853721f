// The progress line of a job on standard error: the input bytes the streaming
// calls have taken of the total, the rate and the time left, redrawn in place
// five times a second and at once when the terminal changes its size. The line
// is cut to the terminal's width (it never wraps) and erased at the end. It is
// drawn only when asked for, which the caller does only for a terminal.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace lzhtool {

// Whether standard error is a terminal, where a line redrawn in place makes sense.
bool StandardErrorIsTerminal();

class TProgressLine {
   public:
    // `label` starts the line ("lzh pack"); `totalBytes` 0 when unknown (standard input).
    TProgressLine(std::string label, std::uint64_t totalBytes, std::size_t totalFiles, bool show);
    // Erases the line.
    ~TProgressLine();
    TProgressLine(const TProgressLine&) = delete;
    TProgressLine& operator=(const TProgressLine&) = delete;

    // Where the streaming calls count the input bytes they have taken.
    std::atomic<std::uint64_t>& Consumed() { return ConsumedBytes; }
    void FileDone() { ++DoneFiles; }

    // Prints `line` and a newline on `stream`, with the progress line out of its way.
    void Print(std::FILE* stream, const std::string& line);

   private:
    std::string Text(std::size_t width) const;
    void Draw();
    void Erase();
    void RedrawWhileRunning();

    const std::string Label;
    const std::uint64_t TotalBytes;
    const std::size_t TotalFiles;
    const bool Show;
    const std::chrono::steady_clock::time_point Started;
    std::atomic<std::uint64_t> ConsumedBytes{0};
    std::atomic<std::size_t> DoneFiles{0};

    std::mutex Lock;  // the terminal's line, and the fields below
    std::condition_variable Wake;
    bool Finished = false;
    std::size_t DrawnWidth = 0;  // characters of the line now on the terminal
    std::thread Redrawer;
};

}  // namespace lzhtool
