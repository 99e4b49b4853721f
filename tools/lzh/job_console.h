// The console of a many-file job: each file's line, and while the job runs one
// progress line for the whole job on standard error (bytes done of the total,
// rate, files done), redrawn in place a few times a second, kept out of the
// way of the files' lines and erased at the end. It is drawn only when asked for.
#pragma once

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

class TJobConsole {
   public:
    // `label` starts the progress line ("lzh pack").
    TJobConsole(std::string label, std::uintmax_t totalBytes, std::size_t totalFiles, bool showProgress);
    // Erases the progress line.
    ~TJobConsole();
    TJobConsole(const TJobConsole&) = delete;
    TJobConsole& operator=(const TJobConsole&) = delete;

    // Prints one file's line (with its newline) on `stream` and counts the file's bytes as done.
    void FileDone(std::FILE* stream, const std::string& line, std::uintmax_t bytes);

   private:
    void Draw();
    void Erase();
    void RedrawWhileRunning();

    const std::string Label;
    const std::uintmax_t TotalBytes;
    const std::size_t TotalFiles;
    const bool ShowProgress;
    const std::chrono::steady_clock::time_point Started;

    std::mutex Lock;
    std::condition_variable Wake;
    bool Finished = false;
    std::uintmax_t DoneBytes = 0;
    std::size_t DoneFiles = 0;
    std::size_t DrawnWidth = 0;  // characters of the progress line now on the terminal
    std::thread Redrawer;
};

}  // namespace lzhtool
