#include "runtime/application.h"

namespace runtime {

namespace {

constexpr const char* WindowClassName = "TApplication";

}  // namespace

TApplication::TApplication() {
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = WindowClassName;
    RegisterClassA(&windowClass);
    // A popup keeps its zero size (an overlapped window is enlarged to hold its
    // caption); unowned and visible, it still gets a taskbar button.
    Window =
        CreateWindowExA(WS_EX_APPWINDOW, WindowClassName, "", WS_POPUP | WS_VISIBLE, GetSystemMetrics(SM_CXSCREEN) / 2,
                        GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr, nullptr, instance, nullptr);
}

TApplication::~TApplication() {
    CloseWindow();
    UnregisterClassA(WindowClassName, GetModuleHandleA(nullptr));
}

void TApplication::SetTitle(const std::string& title) {
    TitleText = title;
    if (Window) SetWindowTextA(Window, title.c_str());
}

void TApplication::CloseWindow() {
    if (Window) DestroyWindow(Window);
    Window = nullptr;
}

}  // namespace runtime
