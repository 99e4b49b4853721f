/*
 * On Windows, rebuilds the argument list from the process's wide command line, ignoring main's
 * parameters, and switches the console's output code page for an object's lifetime; elsewhere it
 * copies argv and leaves the console alone.
 */
#include "unicode_console.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <stdexcept>

#include "runtime/wide_text.h"
#endif

namespace lzhtool {

#ifdef _WIN32

namespace {

struct TLocalFree {
    void operator()(LPWSTR* block) const { LocalFree(block); }
};

}  // namespace

std::vector<std::string> Utf8Arguments(int, char**) {
    int count = 0;
    const std::unique_ptr<LPWSTR, TLocalFree> wide(CommandLineToArgvW(GetCommandLineW(), &count));
    if (!wide) throw std::runtime_error("the command line cannot be read");
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(runtime::Utf8FromWide(wide.get()[i], wcslen(wide.get()[i])));
    return arguments;
}

TUtf8Console::TUtf8Console() {
    const UINT previous = GetConsoleOutputCP();
    // PreviousCodePage is set only after a successful switch, so the destructor changes nothing
    // when there was no console (code page 0) or UTF-8 was already in use.
    if (previous != 0 && previous != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) PreviousCodePage = previous;
}

TUtf8Console::~TUtf8Console() {
    if (PreviousCodePage != 0) SetConsoleOutputCP(PreviousCodePage);
}

#else

std::vector<std::string> Utf8Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

TUtf8Console::TUtf8Console() = default;
TUtf8Console::~TUtf8Console() = default;

#endif

}  // namespace lzhtool
