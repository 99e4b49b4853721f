// What the lzh tool decides from Windows' own facts, which Wine does not model:
// a symbolic link given as an input (Wine shows a link to a file as the file
// itself) and a console as standard output (Wine's test runs have none). Runs
// the real lzh.exe, found beside this program (the check kit) or where the
// build put it; under Wine each case is reported as skipped with its reason.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "support/wide_paths.h"
#include "support/wine.h"

namespace {

using testsupport::Wide;

// Generous: only a tool that hangs comes near it.
constexpr DWORD HungAfterMilliseconds = 120000;

std::string ToolPath() {
    wchar_t self[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring beside(self, length);
    beside = beside.substr(0, beside.find_last_of(L'\\') + 1) + L"lzh.exe";
    if (GetFileAttributesW(beside.c_str()) != INVALID_FILE_ATTRIBUTES) return runtime::Utf8FromWide(beside);
    return LZH_TOOL_EXE;
}

HANDLE Inheritable(HANDLE handle) {
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return handle;
}

struct TRun {
    DWORD Status = 0;
    std::string Errors;  // what the tool wrote on standard error
};

// Runs lzh.exe with `arguments` in `folder`, its standard output `output`, its standard error a file.
TRun RunTool(const std::string& arguments, const std::string& folder, HANDLE output) {
    const std::string errors = folder + "\\errors.txt";
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    const HANDLE errorFile = CreateFileW(Wide(errors).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
    const HANDLE input =
        CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = Inheritable(output);
    startup.hStdError = errorFile;
    std::wstring line = L"\"" + Wide(ToolPath()) + L"\" " + Wide(arguments);
    PROCESS_INFORMATION process = {};
    TRun run;
    run.Status = 0xFFFFFFFF;
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, Wide(folder).c_str(), &startup,
                       &process)) {
        if (WaitForSingleObject(process.hProcess, HungAfterMilliseconds) == WAIT_OBJECT_0)
            GetExitCodeProcess(process.hProcess, &run.Status);
        else
            TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(input);
    CloseHandle(errorFile);
    run.Errors = testsupport::Content(errors);
    return run;
}

HANDLE NullDevice() {
    return CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

TEST(ToolOnWindows, ALinkGivenAsAnInputIsFollowedOnlyWithForce) {
    if (testsupport::RunsUnderWine()) GTEST_SKIP() << "Wine shows a link to a file as the file itself: run on Windows";
    const testsupport::TWideTempDir folder("tool-link");
    testsupport::PutFile(folder / "data.txt", std::string(4000, 'x'));
    // Unprivileged where developer mode allows it; an elevated run (the check kit's) may always.
    if (!CreateSymbolicLinkW(Wide(folder / "link.txt").c_str(), L"data.txt", 0x2 /* allow unprivileged */) &&
        !CreateSymbolicLinkW(Wide(folder / "link.txt").c_str(), L"data.txt", 0))
        GTEST_SKIP() << "no symbolic link can be made here (error " << GetLastError()
                     << "): run elevated or with developer mode";
    const HANDLE discard = NullDevice();

    const TRun skipped = RunTool("pack link.txt", folder.path(), discard);
    EXPECT_EQ(skipped.Status, 2u) << skipped.Errors;
    EXPECT_NE(skipped.Errors.find("link.txt: is a symbolic link; skipped (use --force to follow it)"),
              std::string::npos)
        << skipped.Errors;
    EXPECT_FALSE(testsupport::EntryExists(folder / "link.tx_"));

    const TRun followed = RunTool("pack -f link.txt", folder.path(), discard);
    EXPECT_EQ(followed.Status, 0u) << followed.Errors;
    EXPECT_TRUE(testsupport::EntryExists(folder / "link.tx_"));
    CloseHandle(discard);
}

TEST(ToolOnWindows, PackedDataIsRefusedOnAConsoleAndWrittenIntoNul) {
    const testsupport::TWideTempDir folder("tool-console");
    testsupport::PutFile(folder / "data.txt", std::string(4000, 'x'));

    // NUL is a character device as a console is; only the console is refused.
    const HANDLE discard = NullDevice();
    const TRun intoNul = RunTool("pack -c data.txt", folder.path(), discard);
    EXPECT_EQ(intoNul.Status, 0u) << intoNul.Errors;
    CloseHandle(discard);

    if (testsupport::RunsUnderWine()) GTEST_SKIP() << "a Wine test run has no console: run on Windows";
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) GTEST_SKIP() << "this process has no console: run from a command prompt";
    const TRun onConsole = RunTool("pack -c data.txt", folder.path(), console);
    EXPECT_EQ(onConsole.Status, 1u) << onConsole.Errors;
    EXPECT_NE(onConsole.Errors.find("stdout: compressed data not written to a terminal"), std::string::npos)
        << onConsole.Errors;
    CloseHandle(console);
}

}  // namespace
