// The application object: its window carries the program's title, which the
// taskbar shows while the program runs.
#pragma once

#include <windows.h>

#include <string>

namespace runtime {

class TApplication {
   public:
    // Start-up: registers the window class and creates the application window,
    // visible and of zero size. Without a display (Wine with no X server) there
    // is no window, and nothing shows the title.
    TApplication();
    // Shutdown: destroys the window.
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // The program registers no initialisation hook, so there is nothing to run.
    void Initialize() {}
    // The title is the application window's caption.
    void SetTitle(const std::string& title);
    const std::string& Title() const { return TitleText; }
    // Destroys the window, as at the program's end: the taskbar no longer
    // shows the program, and no message sent to every window (which nothing
    // here would answer) waits for this thread.
    void CloseWindow();
    // Without a main form there is no message loop to enter: returns at once.
    void Run() {}

   private:
    HWND Window = nullptr;
    std::string TitleText;
};

}  // namespace runtime
