/*
 * A background thread redraws one status line on standard error while other threads count bytes
 * and files through atomics and print messages. The thread wakes at short intervals, and Draw asks
 * for the terminal's width, has Text choose a wording that fits and overwrites the old line. Lock
 * covers each draw, erase and message, so they do not mix on the terminal. The destructor stops
 * and joins the thread before it erases the line. With Show false no thread starts and nothing is
 * drawn.
 */
#include "progress_line.h"

#include <algorithm>
#include <iterator>
#include <utility>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace lzhtool {

namespace {

constexpr std::chrono::milliseconds RedrawInterval{200};  // five updates a second
constexpr std::chrono::milliseconds ResizeCheck{50};      // how soon a new width shows
constexpr std::size_t FallbackWidth = 80;

// Global because a signal handler receives no object; RedrawWhileRunning clears it as it reads it.
std::atomic<bool> Resized{false};

#ifdef _WIN32

// A console: _isatty is true for any character device, NUL among them.
bool IsTerminal(std::FILE* stream) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode);
}

std::size_t TerminalWidth() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return FallbackWidth;
    // Both edges belong to the window: Left 0 and Right 119 make 120 columns.
    return static_cast<std::size_t>(std::max(1, info.srWindow.Right - info.srWindow.Left + 1));
}

// Nothing sets Resized here; a new width shows at the next timed redraw, since Draw asks for it
// each time.
void WatchResizing() {}

#else

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

std::size_t TerminalWidth() {
    struct winsize size {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return FallbackWidth;
    return size.ws_col;
}

// Runs as a signal handler, where locking or printing could deadlock, so it only sets the flag.
void OnResize(int) { Resized = true; }

void WatchResizing() {
    struct sigaction action {};
    action.sa_handler = OnResize;
    sigemptyset(&action.sa_mask);
    // System calls that the signal interrupts are resumed where the system allows it, rather than
    // failing with EINTR in the middle of a job.
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
}

#endif

// Figures in decimal units, as the sizes of files are usually shown; `unit`
// picks the unit of another figure (the total), so that both read alike.
struct TUnit {
    double Scale;
    const char* Name;
    const char* Format;
};

TUnit UnitFor(double bytes) {
    if (bytes < 1e6) return {1e3, "kB", "%.0f"};
    if (bytes < 1e9) return {1e6, "MB", "%.1f"};
    return {1e9, "GB", "%.2f"};
}

std::string Number(double bytes, const TUnit& unit) {
    char text[32];
    std::snprintf(text, sizeof text, unit.Format, bytes / unit.Scale);
    return text;
}

std::string Bytes(double bytes, const char* gap) {
    const TUnit unit = UnitFor(bytes);
    return Number(bytes, unit) + gap + unit.Name;
}

std::string Duration(double seconds) {
    // Rounds to the nearest second before splitting: 59.6 gives 1:00, and 3725.4 gives 1:02:05.
    const long whole = static_cast<long>(seconds + 0.5);
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

}  // namespace

bool StandardErrorIsTerminal() { return IsTerminal(stderr); }

TProgressLine::TProgressLine(std::string label, std::uint64_t totalBytes, std::size_t totalFiles, bool show)
    : Label(std::move(label)),
      TotalBytes(totalBytes),
      TotalFiles(totalFiles),
      Show(show),
      Started(std::chrono::steady_clock::now()) {
    if (!Show) return;
    WatchResizing();
    // Started last, when every member the thread uses has been initialised.
    Redrawer = std::thread([this] { RedrawWhileRunning(); });
}

TProgressLine::~TProgressLine() {
    if (!Show) return;
    {
        // Setting the flag under Lock keeps the redrawer from missing the wake-up between its test
        // and its wait. The lock is released before the join, as the redrawer needs it to leave
        // its loop.
        const std::lock_guard<std::mutex> guard(Lock);
        Finished = true;
    }
    Wake.notify_all();
    Redrawer.join();
    const std::lock_guard<std::mutex> guard(Lock);
    Erase();
}

void TProgressLine::Print(std::FILE* stream, const std::string& line) {
    const std::lock_guard<std::mutex> guard(Lock);
    // A line for a file or a pipe leaves the progress line where it is.
    const bool sharesTerminal = Show && (stream == stderr || IsTerminal(stream));
    if (sharesTerminal) Erase();
    std::fputs(line.c_str(), stream);
    std::fputc('\n', stream);
    // Flushed before Draw, so that a message on stdout reaches the terminal ahead of the line on
    // stderr.
    std::fflush(stream);
    if (sharesTerminal) Draw();
}

std::string TProgressLine::Text(std::size_t width) const {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
    const auto done = static_cast<double>(ConsumedBytes.load());
    const auto total = static_cast<double>(TotalBytes);
    // The average since the start, not the current speed; the time left is derived from it and is
    // held back for the first second.
    const double rate = seconds > 0 ? done / seconds : 0.0;
    const bool hasTotal = TotalBytes > 0;
    const bool hasTimeLeft = hasTotal && rate > 0 && seconds >= 1;
    char percent[16] = "";
    if (hasTotal) std::snprintf(percent, sizeof percent, "%.0f%%", 100.0 * std::min(done, total) / total);
    const std::string left = hasTimeLeft ? Duration(std::max(0.0, total - done) / rate) : "";
    const std::string files =
        TotalFiles > 1 ? std::to_string(DoneFiles.load()) + "/" + std::to_string(TotalFiles) + " files" : "";

    // The same facts, from the fullest wording to the tersest; the first that fits is drawn.
    std::string wordy = Label + ": " + Bytes(done, " ");
    if (hasTotal) wordy += " of " + Bytes(total, " ") + " (" + percent + ")";
    wordy += ", " + Bytes(rate, " ") + "/s";
    if (hasTimeLeft) wordy += ", " + left + " left";
    // The done figure takes the total's unit, so the unit is written once: 250 MB of 2 GB reads
    // 0.25/2.00GB.
    std::string terse = hasTotal ? Number(done, UnitFor(total)) + "/" + Bytes(total, "") + " " + percent
                                 : Bytes(done, "");
    terse += " " + Bytes(rate, "") + "/s";
    const std::string withFiles = files.empty() ? "" : " " + files;
    // With 50 MB of 200 MB done after 10 seconds, label "lzh pack" and one file, the wordy form
    // has 56 characters and the terse one with "0:30 left" has 34, so 40 columns get the terse
    // one.
    const std::string candidates[] = {
        wordy + (files.empty() ? "" : ", " + files),
        wordy,
        terse + (hasTimeLeft ? " " + left + " left" : "") + withFiles,
        terse + (hasTimeLeft ? " " + left + " left" : ""),
        terse + (hasTimeLeft ? " " + left : ""),
        terse,
    };
    // The last column stays free: a character there makes some terminals wrap. The text is ASCII, one column each.
    for (const std::string& text : candidates)
        if (text.size() <= width - 1) return text;
    return candidates[std::size(candidates) - 1].substr(0, width - 1);
}

void TProgressLine::Draw() {
    // At least 2, because width - 1 is unsigned and must leave room for one character.
    const std::size_t width = std::max<std::size_t>(TerminalWidth(), 2);
    const std::string text = Text(width);
#ifdef _WIN32
    // Blanks cover what is left of a longer line drawn before, without going past the width.
    const std::size_t cover = std::min(DrawnWidth, width - 1);
    std::fprintf(stderr, "\r%s%*s", text.c_str(), static_cast<int>(cover > text.size() ? cover - text.size() : 0), "");
    // Counts the blanks too, so a later Erase covers everything written.
    DrawnWidth = std::max(text.size(), cover);
#else
    // Clearing after the text, not before it, removes the rest of a longer line without a blank
    // moment.
    std::fprintf(stderr, "\r%s\x1b[K", text.c_str());
    DrawnWidth = text.size();
#endif
    std::fflush(stderr);
}

// Like Draw, relies on the caller holding Lock.
void TProgressLine::Erase() {
#ifdef _WIN32
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(DrawnWidth), "");
#else
    std::fputs("\r\x1b[K", stderr);
#endif
    std::fflush(stderr);
    DrawnWidth = 0;
}

void TProgressLine::RedrawWhileRunning() {
    std::unique_lock<std::mutex> guard(Lock);
    // Set one interval back so that the first pass draws at once.
    auto lastDrawn = std::chrono::steady_clock::now() - RedrawInterval;
    while (!Finished) {
        const auto now = std::chrono::steady_clock::now();
        if (Resized.exchange(false) || now - lastDrawn >= RedrawInterval) {
            Draw();
            lastDrawn = now;
        }
        // Releases Lock while it sleeps, which is when Print gets its turn; Finished ends the wait
        // early, a resize is noticed at the next timeout.
        Wake.wait_for(guard, ResizeCheck, [this] { return Finished; });
    }
}

}  // namespace lzhtool
