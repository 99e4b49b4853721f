// Helper of the end-to-end tests, run under Wine beside the bootstrapper:
//   box CAPTION TITLE RESULT GO
//       waits for a message box with that caption; writes RESULT: a line
//       "window: visible WIDTHxHEIGHT" (or "window: none") for the top-level
//       window titled TITLE, then the box's text; presses OK once GO exists
// Arguments and texts are Unicode (the texts written as UTF-8). Results go to
// files, not to stdout: nothing here holds the caller's pipes.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine_files.h"

namespace {

// Message boxes are dialogs of the standard dialog class; their text is the static control 0xFFFF.
constexpr const char* DialogClass = "#32770";
constexpr int MessageTextControl = 0xFFFF;
// An upper bound that only ends a run that hangs, on however loaded a machine.
constexpr int WaitSteps = 3000;
constexpr DWORD WaitStepMs = 100;

struct TSearch {
    std::string Caption;
    const char* ClassName;  // nullptr: any class
    HWND Found;
};

std::string WindowText(HWND window) {
    wchar_t text[4096] = {};
    const int length = GetWindowTextW(window, text, 4096);
    return engine::Utf8FromWide(std::wstring(text, static_cast<std::size_t>(length > 0 ? length : 0)));
}

BOOL CALLBACK MatchWindow(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<TSearch*>(parameter);
    char className[64] = {};
    GetClassNameA(window, className, sizeof className);
    if (WindowText(window) == search->Caption && IsWindowVisible(window) &&
        (!search->ClassName || std::strcmp(className, search->ClassName) == 0)) {
        search->Found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK ListWindow(HWND window, LPARAM) {
    char className[64] = {};
    GetClassNameA(window, className, sizeof className);
    std::fprintf(stderr, "  window \"%s\" class %s%s\n", WindowText(window).c_str(), className,
                 IsWindowVisible(window) ? " visible" : "");
    return TRUE;
}

HWND WaitForWindow(const std::string& caption, const char* className) {
    TSearch search{caption, className, nullptr};
    for (int step = 0; step < WaitSteps && !search.Found; ++step) {
        EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
        if (!search.Found) Sleep(WaitStepMs);
    }
    if (!search.Found) {
        std::fprintf(stderr, "e2e_helper: no visible window \"%s\"; the top-level windows:\n", caption.c_str());
        EnumWindows(ListWindow, 0);
    }
    return search.Found;
}

bool WaitForFile(const std::string& path) {
    for (int step = 0; step < WaitSteps; ++step) {
        if (GetFileAttributesW(engine::WideFromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
        Sleep(WaitStepMs);
    }
    return false;
}

// While the box is up: its text, and the application window that should still
// stand behind it. Then, once GO exists, presses OK.
int ReadAndCloseBox(const std::string& caption, const std::string& title, const std::string& result,
                    const std::string& go) {
    const HWND box = WaitForWindow(caption, DialogClass);
    if (!box) return 1;
    const std::string text = WindowText(GetDlgItem(box, MessageTextControl));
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
    if (!WaitForFile(go)) std::fprintf(stderr, "e2e_helper: %s did not appear; closing the box anyway\n", go.c_str());
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    return 0;
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) args.push_back(engine::Utf8FromWide(wide[i]));
    LocalFree(wide);
    const std::string command = args.size() > 1 ? args[1] : "";
    if (command == "box" && args.size() == 6) return ReadAndCloseBox(args[2], args[3], args[4], args[5]);
    std::fprintf(stderr, "usage: e2e_helper box CAPTION TITLE RESULT GO\n");
    return 2;
}
