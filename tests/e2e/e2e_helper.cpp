// Helper of the end-to-end tests, run under Wine beside the bootstrapper:
//   box CAPTION TITLE RESULT GO
//       waits for a message box with that caption; writes RESULT: a line
//       "window: visible WIDTHxHEIGHT" (or "window: none") for the top-level
//       window titled TITLE, then the box's text; presses OK once GO exists
//   hold PATH READY
//       opens PATH with no sharing, creates READY, and keeps PATH open until killed
//   holdfolder PATH READY
//       opens the folder PATH as a started setup engine holds it (sharing
//       reading and writing, not deleting), creates READY, keeps it until killed
//   rename FROM TO RESULT
//       tries to rename FROM to TO; writes "renamed" or "refused ERROR" to RESULT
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
constexpr int WaitSteps = 150;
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

// Keeps the entry open as asked until the process is killed.
int Hold(const std::string& path, const std::string& ready, DWORD access, DWORD share, DWORD flags) {
    const HANDLE held =
        CreateFileW(engine::WideFromUtf8(path).c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "e2e_helper: cannot open %s (error %lu)\n", path.c_str(), GetLastError());
        return 1;
    }
    if (!engine::WriteWholeFile(ready, "held")) return 1;
    Sleep(INFINITE);
    return 0;
}

int Rename(const std::string& from, const std::string& to, const std::string& result) {
    const bool renamed = MoveFileW(engine::WideFromUtf8(from).c_str(), engine::WideFromUtf8(to).c_str()) != 0;
    return engine::WriteWholeFile(result, renamed ? "renamed" : "refused " + std::to_string(GetLastError())) ? 0 : 1;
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
    if (command == "hold" && args.size() == 4) return Hold(args[2], args[3], GENERIC_READ, 0, FILE_ATTRIBUTE_NORMAL);
    if (command == "holdfolder" && args.size() == 4)
        return Hold(args[2], args[3], FILE_LIST_DIRECTORY | FILE_TRAVERSE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    FILE_FLAG_BACKUP_SEMANTICS);
    if (command == "rename" && args.size() == 5) return Rename(args[2], args[3], args[4]);
    std::fprintf(stderr,
                 "usage: e2e_helper box CAPTION TITLE RESULT GO | hold PATH READY | holdfolder PATH READY | "
                 "rename FROM TO RESULT\n");
    return 2;
}
