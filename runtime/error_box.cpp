/*
 * Gathers what the unhandled-error box needs from the running executable, its format, caption and
 * path, and leaves the wording to ErrorBoxText.
 */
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
        // A result equal to the buffer size means the path was cut, so 261 characters grow to 522
        // and the call repeats. A failed call returns 0 and ends the loop with an empty path.
        if (length < buffer.size()) return Utf8FromWide(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

std::string ErrorReportText(const char* className, const void* raiseAddress, const std::string& message) {
    return ErrorBoxText(LoadResString(SException), className, raiseAddress, message, RunningExecutablePath());
}

void ShowErrorBox(const std::string& text) {
    const std::string caption = LoadResString(SExceptTitle);
    // WideShownFromUtf8 does not raise on text that is not UTF-8, so a damaged message still
    // reaches the box.
    MessageBoxW(nullptr, WideShownFromUtf8(text).c_str(), WideShownFromUtf8(caption).c_str(),
                MB_TASKMODAL | MB_ICONERROR);
}

}  // namespace runtime
