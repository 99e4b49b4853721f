#include "runtime/error_box.h"

#include <windows.h>

#include <string>
#include <vector>

#include "runtime/error_text.h"
#include "runtime/string_table.h"
#include "runtime/text_ids.h"

namespace runtime {

namespace {

std::string RunningExecutablePath() {
    // GetModuleFileNameA cuts the path to the buffer and then fills it completely.
    std::vector<char> buffer(MAX_PATH + 1);
    for (;;) {
        const DWORD length = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length < buffer.size()) return std::string(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

void ShowException(const Exception& error) {
    const std::string text = ErrorBoxText(LoadResString(SException), error, RunningExecutablePath());
    const std::string caption = LoadResString(SExceptTitle);
    MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_TASKMODAL | MB_ICONERROR);
}

}  // namespace runtime
