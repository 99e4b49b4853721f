#include "runtime/unattended_report.h"

#include <windows.h>

#include "runtime/wide_text.h"

namespace runtime {

namespace {

// The program registers no message file for its source, so Event Viewer shows
// the text itself as the event's inserted string.
constexpr DWORD UnhandledErrorEventId = 1;

// The event log's functions are taken from advapi32 at run time, as the
// program takes nothing else statically from outside the system's known
// DLLs: advapi32 is loaded already, and what its exports forward to is
// looked for under the process's DLL search, which is restricted by then.
template <typename TFunction>
TFunction Advapi32Function(const char* name) {
    const HMODULE advapi32 = GetModuleHandleW(L"advapi32.dll");
    const FARPROC function = advapi32 ? GetProcAddress(advapi32, name) : nullptr;
    return reinterpret_cast<TFunction>(reinterpret_cast<void (*)()>(function));
}

void WriteEventLog(const std::wstring& source, const std::wstring& text) {
    using TRegister = HANDLE(WINAPI*)(LPCWSTR, LPCWSTR);
    using TReport = BOOL(WINAPI*)(HANDLE, WORD, WORD, DWORD, PSID, WORD, DWORD, LPCWSTR*, LPVOID);
    using TDeregister = BOOL(WINAPI*)(HANDLE);
    const auto registerSource = Advapi32Function<TRegister>("RegisterEventSourceW");
    const auto report = Advapi32Function<TReport>("ReportEventW");
    const auto deregisterSource = Advapi32Function<TDeregister>("DeregisterEventSource");
    if (!registerSource || !report || !deregisterSource) return;
    const HANDLE log = registerSource(nullptr, source.c_str());
    if (!log) return;
    LPCWSTR strings[] = {text.c_str()};
    report(log, EVENTLOG_ERROR_TYPE, 0, UnhandledErrorEventId, nullptr, 1, 0, strings, nullptr);
    deregisterSource(log);
}

void WriteStandardError(const std::wstring& text) {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
    DWORD mode = 0;
    DWORD written = 0;
    if (GetFileType(error) == FILE_TYPE_CHAR && GetConsoleMode(error, &mode)) {
        WriteConsoleW(error, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    const std::string bytes = Utf8FromWide(text.data(), text.size());
    WriteFile(error, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace

bool HasVisibleWindowStation() {
    USEROBJECTFLAGS flags = {};
    DWORD needed = 0;
    const HWINSTA station = GetProcessWindowStation();
    if (!station || !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed)) return true;
    return (flags.dwFlags & WSF_VISIBLE) != 0;
}

void ReportUnattended(const std::string& source, const std::string& caption, const std::string& text) {
    const std::wstring wideText = WideShownFromUtf8(text);
    WriteEventLog(WideShownFromUtf8(source), wideText);
    // One line ending throughout, as a console and a log reader expect it.
    std::wstring lines;
    for (const wchar_t c : WideShownFromUtf8(caption) + L": " + wideText + L"\n") {
        if (c == L'\n' && (lines.empty() || lines.back() != L'\r')) lines += L'\r';
        lines += c;
    }
    WriteStandardError(lines);
}

}  // namespace runtime
