#include "runtime/error_box.h"

#include <windows.h>

#include <string>
#include <vector>

#include "runtime/error_text.h"
#include "runtime/string_table.h"
#include "runtime/text_ids.h"
#include "runtime/wide_text.h"

namespace runtime {

namespace {

std::string RunningExecutablePath() {
    // GetModuleFileNameW cuts the path to the buffer and then fills it completely.
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length < buffer.size()) return Utf8FromWide(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

// A message that is not UTF-8 (a system text in another code page) is shown
// with U+FFFD in place of each byte that does not decode.
std::wstring ShownText(const std::string& text) {
    try {
        return WideFromUtf8(text);
    } catch (const Exception&) {
        std::wstring shown;
        for (const char c : text) shown += static_cast<unsigned char>(c) < 0x80 ? static_cast<wchar_t>(c) : L'\xFFFD';
        return shown;
    }
}

}  // namespace

void ShowError(const char* className, const void* raiseAddress, const std::string& message) {
    const std::string text =
        ErrorBoxText(LoadResString(SException), className, raiseAddress, message, RunningExecutablePath());
    const std::string caption = LoadResString(SExceptTitle);
    MessageBoxW(nullptr, ShownText(text).c_str(), ShownText(caption).c_str(), MB_TASKMODAL | MB_ICONERROR);
}

void ShowException(const Exception& error) { ShowError(error.ClassName(), error.RaiseAddress(), error.message()); }

}  // namespace runtime
