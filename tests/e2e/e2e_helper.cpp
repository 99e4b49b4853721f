// Helper of the end-to-end tests, run under Wine beside the bootstrapper:
//   box CAPTION TITLE RESULT GO
//       waits for a message box with that caption; writes RESULT: a line
//       "window: visible WIDTHxHEIGHT" (or "window: none") for the top-level
//       window titled TITLE, then the box's text; presses OK once GO exists
//   hold PATH READY
//       opens PATH with no sharing, creates READY, and keeps PATH open until killed
// Results go to files, not to stdout: nothing here holds the caller's pipes.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine_files.h"

namespace {

// Message boxes are dialogs of the standard dialog class; their text is the static control 0xFFFF.
constexpr const char* DialogClass = "#32770";
constexpr int MessageTextControl = 0xFFFF;
constexpr int WaitSteps = 150;
constexpr DWORD WaitStepMs = 100;

struct TSearch {
    const char* Caption;
    const char* ClassName;  // nullptr: any class
    HWND Found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<TSearch*>(parameter);
    char caption[512] = {};
    char className[64] = {};
    GetWindowTextA(window, caption, sizeof caption);
    GetClassNameA(window, className, sizeof className);
    if (std::strcmp(caption, search->Caption) == 0 && IsWindowVisible(window) &&
        (!search->ClassName || std::strcmp(className, search->ClassName) == 0)) {
        search->Found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK ListWindow(HWND window, LPARAM) {
    char caption[512] = {};
    char className[64] = {};
    GetWindowTextA(window, caption, sizeof caption);
    GetClassNameA(window, className, sizeof className);
    std::fprintf(stderr, "  window \"%s\" class %s%s\n", caption, className, IsWindowVisible(window) ? " visible" : "");
    return TRUE;
}

HWND WaitForWindow(const char* caption, const char* className) {
    TSearch search{caption, className, nullptr};
    for (int step = 0; step < WaitSteps && !search.Found; ++step) {
        EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
        if (!search.Found) Sleep(WaitStepMs);
    }
    if (!search.Found) {
        std::fprintf(stderr, "e2e_helper: no visible window \"%s\"; the top-level windows:\n", caption);
        EnumWindows(ListWindow, 0);
    }
    return search.Found;
}

bool WaitForFile(const char* path) {
    for (int step = 0; step < WaitSteps; ++step) {
        if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return true;
        Sleep(WaitStepMs);
    }
    return false;
}

// While the box is up: its text, and the application window that should still
// stand behind it. Then, once GO exists, presses OK.
int ReadAndCloseBox(const char* caption, const char* title, const char* result, const char* go) {
    const HWND box = WaitForWindow(caption, DialogClass);
    if (!box) return 1;
    char text[4096] = {};
    GetWindowTextA(GetDlgItem(box, MessageTextControl), text, sizeof text);
    std::string report = "window: ";
    TSearch search{title, nullptr, nullptr};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    if (search.Found) {
        RECT rect = {};
        GetWindowRect(search.Found, &rect);
        report += "visible " + std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top);
    } else {
        report += "none";
    }
    report += "\n";
    report += text;
    if (!engine::WriteWholeFile(result, report)) return 1;
    if (!WaitForFile(go)) std::fprintf(stderr, "e2e_helper: %s did not appear; closing the box anyway\n", go);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    return 0;
}

int Hold(const char* path, const char* ready) {
    const HANDLE held = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "e2e_helper: cannot open %s (error %lu)\n", path, GetLastError());
        return 1;
    }
    const HANDLE signal = CreateFileA(ready, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    CloseHandle(signal);
    Sleep(INFINITE);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "box" && argc == 6) return ReadAndCloseBox(argv[2], argv[3], argv[4], argv[5]);
    if (command == "hold" && argc == 4) return Hold(argv[2], argv[3]);
    std::fprintf(stderr, "usage: e2e_helper box CAPTION TITLE RESULT GO | hold PATH READY\n");
    return 2;
}
