#include "runtime/unattended_report.h"

#include <windows.h>

#include "runtime/wide_text.h"

namespace runtime {

namespace {

// The program registers no message file for its source, so Event Viewer shows
// the text itself as the event's inserted string.
constexpr DWORD UnhandledErrorEventId = 1;

void WriteEventLog(const std::wstring& source, const std::wstring& text) {
    const HANDLE log = RegisterEventSourceW(nullptr, source.c_str());
    if (!log) return;
    const wchar_t* strings[] = {text.c_str()};
    ReportEventW(log, EVENTLOG_ERROR_TYPE, 0, UnhandledErrorEventId, nullptr, 1, 0, strings, nullptr);
    DeregisterEventSource(log);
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
