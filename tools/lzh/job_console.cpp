#include "job_console.h"

#include <algorithm>
#include <utility>

#ifdef _WIN32
#include <io.h>
#define IS_TERMINAL(stream) _isatty(_fileno(stream))
#else
#include <unistd.h>
#define IS_TERMINAL(stream) isatty(fileno(stream))
#endif

namespace lzhtool {

namespace {

// Often enough to show movement, rarely enough to cost nothing and not to flicker.
constexpr std::chrono::milliseconds RedrawInterval{250};

double Megabytes(std::uintmax_t bytes) { return static_cast<double>(bytes) / 1e6; }

}  // namespace

bool StandardErrorIsTerminal() { return IS_TERMINAL(stderr) != 0; }

TJobConsole::TJobConsole(std::string label, std::uintmax_t totalBytes, std::size_t totalFiles, bool showProgress)
    : Label(std::move(label)),
      TotalBytes(totalBytes),
      TotalFiles(totalFiles),
      ShowProgress(showProgress),
      Started(std::chrono::steady_clock::now()) {
    if (!ShowProgress) return;
    {
        const std::lock_guard<std::mutex> guard(Lock);
        Draw();
    }
    Redrawer = std::thread([this] { RedrawWhileRunning(); });
}

TJobConsole::~TJobConsole() {
    if (!ShowProgress) return;
    {
        const std::lock_guard<std::mutex> guard(Lock);
        Finished = true;
    }
    Wake.notify_all();
    Redrawer.join();
    // The files' lines are the record; the progress line was only for the wait.
    Erase();
}

void TJobConsole::FileDone(std::FILE* stream, const std::string& line, std::uintmax_t bytes) {
    const std::lock_guard<std::mutex> guard(Lock);
    DoneBytes += bytes;
    ++DoneFiles;
    // A line for a file or a pipe leaves the progress line where it is.
    const bool sharesTerminal = ShowProgress && (stream == stderr || IS_TERMINAL(stream));
    if (sharesTerminal) Erase();
    std::fputs(line.c_str(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
    if (sharesTerminal) Draw();
}

void TJobConsole::RedrawWhileRunning() {
    std::unique_lock<std::mutex> guard(Lock);
    while (!Wake.wait_for(guard, RedrawInterval, [this] { return Finished; })) Draw();
}

void TJobConsole::Draw() {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
    const double rate = seconds > 0 ? Megabytes(DoneBytes) / seconds : 0.0;
    char line[160];
    const int width = std::snprintf(line, sizeof line, "%s: %zu/%zu files, %.1f of %.1f MB, %.1f MB/s, %.1f s",
                                    Label.c_str(), DoneFiles, TotalFiles, Megabytes(DoneBytes), Megabytes(TotalBytes),
                                    rate, seconds);
    const std::size_t drawn = width < 0 ? 0 : std::min(static_cast<std::size_t>(width), sizeof line - 1);
    // Blanks cover what is left of a longer line drawn before.
    std::fprintf(stderr, "\r%s%*s", line, static_cast<int>(DrawnWidth > drawn ? DrawnWidth - drawn : 0), "");
    std::fflush(stderr);
    DrawnWidth = std::max(DrawnWidth, drawn);
}

void TJobConsole::Erase() {
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(DrawnWidth), "");
    std::fflush(stderr);
    DrawnWidth = 0;
}

}  // namespace lzhtool
