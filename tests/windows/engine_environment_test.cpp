/*
 * Checks the environment that the setup engine is started with. EngineEnvironmentBlock copies a
 * given block but puts its own values for Path, TEMP and TMP in place of those found there, and
 * MachinePath supplies a search path that does not depend on this process's variables.
 */
#include "launcher/safe_extraction/engine_environment.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

using launcher::EngineEnvironmentBlock;

// Ends each entry with a null and the block with one more. The string keeps the embedded nulls, so
// comparing two blocks compares every entry.
std::wstring Block(const std::vector<std::wstring>& entries) {
    std::wstring block;
    for (const std::wstring& entry : entries) block += entry + L'\0';
    return block + L'\0';
}

TEST(EngineEnvironmentBlock, ReplacesTmpTempAndPathWhateverTheirCaseAndKeepsTheRest) {
    // Names come out in one spelling, path as Path. The order ignores case: a plain comparison of
    // characters would put Path before a=1. An entry such as =C:=C:\\work begins with an equals
    // sign and still has to pass through unchanged.
    const struct {
        std::vector<std::wstring> Given;
        std::vector<std::wstring> Expected;
    } cases[] = {
        {{L"=C:=C:\\work", L"ALLUSERSPROFILE=C:\\ProgramData", L"Path=C:\\attacker;C:\\Windows", L"TEMP=C:\\attacker",
          L"TMP=C:\\attacker", L"windir=C:\\Windows"},
         {L"=C:=C:\\work", L"ALLUSERSPROFILE=C:\\ProgramData", L"Path=C:\\Windows\\system32", L"TEMP=C:\\run\\Temp",
          L"TMP=C:\\run\\Temp", L"windir=C:\\Windows"}},
        {{L"path=C:\\attacker", L"temp=C:\\attacker", L"tmp=C:\\attacker"},
         {L"Path=C:\\Windows\\system32", L"TEMP=C:\\run\\Temp", L"TMP=C:\\run\\Temp"}},
        // None given: all three are added, sorted among the others without regard to case.
        {{L"b=2", L"a=1", L"z=3"},
         {L"a=1", L"b=2", L"Path=C:\\Windows\\system32", L"TEMP=C:\\run\\Temp", L"TMP=C:\\run\\Temp", L"z=3"}},
        {{}, {L"Path=C:\\Windows\\system32", L"TEMP=C:\\run\\Temp", L"TMP=C:\\run\\Temp"}},
        // A value holding "=" stays whole.
        {{L"X=a=b"}, {L"Path=C:\\Windows\\system32", L"TEMP=C:\\run\\Temp", L"TMP=C:\\run\\Temp", L"X=a=b"}},
    };
    for (const auto& c : cases) {
        const std::wstring given = Block(c.Given);
        // Only a pointer goes in, so the function has to find the end of the block by its closing
        // null.
        EXPECT_EQ(EngineEnvironmentBlock(given.c_str(), L"C:\\run\\Temp", L"C:\\Windows\\system32"), Block(c.Expected));
    }
}

TEST(MachinePath, IsTheSystemsValueExpandedFromTheSystemNeverFromThisProcess) {
    wchar_t windows[MAX_PATH + 1] = {};
    GetSystemWindowsDirectoryW(windows, MAX_PATH + 1);
    // Under Wine and on Windows the machine's Path starts with the system folder.
    const std::wstring system = std::wstring(windows) + L"\\system32";
    SetEnvironmentVariableW(L"SystemRoot", L"C:\\attacker");
    const std::wstring path = launcher::MachinePath();
    // Put back before the checks, because the variable holds for the whole process and later
    // tests.
    SetEnvironmentVariableW(L"SystemRoot", windows);
    // Compares just the leading characters and ignores case, as the folder may be spelled
    // System32.
    EXPECT_EQ(CompareStringOrdinal(path.c_str(), static_cast<int>(system.size()), system.c_str(),
                                   static_cast<int>(system.size()), TRUE),
              CSTR_EQUAL)
        << path;
    EXPECT_EQ(path.find(L"attacker"), std::wstring::npos) << path;
    // A percent sign left over would mean a variable that was not expanded.
    EXPECT_EQ(path.find(L'%'), std::wstring::npos) << path;
}

}  // namespace
