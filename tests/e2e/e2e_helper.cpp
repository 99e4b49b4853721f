// Helper of the end-to-end tests, run under Wine beside the bootstrapper:
//   box CAPTION        waits for a message box with that caption and prints its text
//   close CAPTION      presses OK on that message box
//   window TITLE       prints "visible WIDTHxHEIGHT" of the top-level window with that title
//   hold PATH READY    opens PATH with no sharing, creates READY, and keeps PATH open until killed
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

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

HWND WaitForWindow(const char* caption, const char* className) {
    TSearch search{caption, className, nullptr};
    for (int step = 0; step < WaitSteps && !search.Found; ++step) {
        EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
        if (!search.Found) Sleep(WaitStepMs);
    }
    if (!search.Found) std::fprintf(stderr, "e2e_helper: no visible window \"%s\"\n", caption);
    return search.Found;
}

int PrintBoxText(const char* caption) {
    const HWND box = WaitForWindow(caption, DialogClass);
    if (!box) return 1;
    char text[4096] = {};
    GetWindowTextA(GetDlgItem(box, MessageTextControl), text, sizeof text);
    std::fputs(text, stdout);
    return 0;
}

int CloseBox(const char* caption) {
    const HWND box = WaitForWindow(caption, DialogClass);
    if (!box) return 1;
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    return 0;
}

int PrintWindow(const char* title) {
    const HWND window = WaitForWindow(title, nullptr);
    if (!window) return 1;
    RECT rect = {};
    GetWindowRect(window, &rect);
    std::printf("visible %ldx%ld\n", rect.right - rect.left, rect.bottom - rect.top);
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
    // The texts are compared byte for byte: no CR added before LF.
    _setmode(_fileno(stdout), _O_BINARY);
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "box" && argc == 3) return PrintBoxText(argv[2]);
    if (command == "close" && argc == 3) return CloseBox(argv[2]);
    if (command == "window" && argc == 3) return PrintWindow(argv[2]);
    if (command == "hold" && argc == 4) return Hold(argv[2], argv[3]);
    std::fprintf(stderr, "usage: e2e_helper box|close CAPTION | window TITLE | hold PATH READY\n");
    return 2;
}
