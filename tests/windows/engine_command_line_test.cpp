/*
 * Checks how the engine's command line is made. The launcher's own command line is cut after the
 * program name, and the rest is put, together with the engine's path, into the command template
 * that the machine has for programs. The arguments travel as raw text and are never split and
 * joined again, so quotes, backslashes and blanks must come out as typed. Templates or lengths
 * that cannot be used raise EEngineStartError.
 */
#include "launcher/safe_extraction/engine_command_line.h"

#include <gtest/gtest.h>

#include <string>

#include "launcher/safe_extraction/safety_error.h"

namespace {

using launcher::ArgumentsAfterProgramName;
using launcher::EEngineStartError;
using launcher::ExpandedCommandLine;
using launcher::LongestCommandLine;

TEST(ArgumentsAfterProgramName, TakesTheRestAsTypedAfterTheCRuntimesFirstArgument) {
    // The two cases with a backslash before a quote show the rule. In "C:\\x\\"Setup.exe x the
    // second quote ends the quoting, so the blank ends the program name and x remains. With
    // another quote after Setup.exe the quoting opens again, takes in the blank and x, and nothing
    // remains.
    const struct {
        const wchar_t* CommandLine;
        const wchar_t* Arguments;
    } cases[] = {
        {L"\"C:\\a b\\Setup.exe\"", L""},
        {L"\"C:\\a b\\Setup.exe\" ", L""},
        {L"C:\\x\\Setup.exe /S", L"/S"},
        {L"\"C:\\a b\\Setup.exe\" /S \"a b\"", L"/S \"a b\""},
        // Blanks between the program and the first argument go; those after stay.
        {L"Setup.exe \t  /S   /v  ", L"/S   /v  "},
        // A quote inside the first argument only switches quoting; no backslash escapes there.
        {L"C:\\a\" b\"\\Setup.exe x", L"x"},
        {L"\"C:\\x\\\"Setup.exe x", L"x"},
        {L"\"C:\\x\\\"Setup.exe\" x", L""},
        {L"Setup.exe \"\" \"\"", L"\"\" \"\""},
        {L"Setup.exe a\\\\\"b c\\\" \\\\", L"a\\\\\"b c\\\" \\\\"},
        {L"Setup.exe J\u00fcrgen \u674e\u5c0f\u9f8d \U0001F642", L"J\u00fcrgen \u674e\u5c0f\u9f8d \U0001F642"},
        {L"", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(ArgumentsAfterProgramName(c.CommandLine), c.Arguments) << c.CommandLine;
}

TEST(ExpandedCommandLine, PutsTheProgramAndTheArgumentsIntoTheTemplate) {
    const std::wstring program = L"C:\\Windows\\Temp\\Inst-0\\Setup.exe";
    // %L stands for the program just as %1 does, %% becomes one percent sign, and an unknown %2 or
    // a single % stays. A template without %* drops the arguments.
    const struct {
        const wchar_t* Template;
        const wchar_t* Arguments;
        const wchar_t* Expected;
    } cases[] = {
        {L"\"%1\" %*", L"", L"\"C:\\Windows\\Temp\\Inst-0\\Setup.exe\" "},
        {L"\"%1\" %*", L"/S \"a b\" \"\"", L"\"C:\\Windows\\Temp\\Inst-0\\Setup.exe\" /S \"a b\" \"\""},
        {L"%1 %*", L"x", L"C:\\Windows\\Temp\\Inst-0\\Setup.exe x"},
        {L"\"%L\" %*", L"x", L"\"C:\\Windows\\Temp\\Inst-0\\Setup.exe\" x"},
        // Arguments are put in once, never read as a template themselves.
        {L"\"%1\" %*", L"%1 %* %%", L"\"C:\\Windows\\Temp\\Inst-0\\Setup.exe\" %1 %* %%"},
        {L"\"%1\" --percent=%% %2 %", L"", L"\"C:\\Windows\\Temp\\Inst-0\\Setup.exe\" --percent=% %2 %"},
        {L"\"%1\"", L"ignored", L"\"C:\\Windows\\Temp\\Inst-0\\Setup.exe\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandedCommandLine(c.Template, program, c.Arguments), c.Expected) << c.Template;
}

TEST(ExpandedCommandLine, RefusesATemplateThatStartsAnotherProgram) {
    // The refused templates name no program, put another one first, draw the arguments into the
    // program's quotes, or, with %10, would add a 0 to the program's path.
    for (const wchar_t* commandTemplate :
         {L"", L"%*", L"C:\\wrapper.exe \"%1\" %*", L"\"%1 %*\"", L"%10 %*", L"cmd /c \"%1\""})
        EXPECT_THROW(ExpandedCommandLine(commandTemplate, L"C:\\x\\Setup.exe", L"a"), EEngineStartError)
            << commandTemplate;
}

TEST(ExpandedCommandLine, TakesTheLongestCommandLineWindowsAllowsAndRefusesOneCharacterMore) {
    const std::wstring program = L"C:\\x\\Setup.exe";
    // The 3 are two quotes and the blank. With the 14 characters of the program, 17 of the allowed
    // 32,766 are taken and 32,749 are left for arguments.
    const std::size_t room = LongestCommandLine - (program.size() + 3);
    const std::wstring fits(room, L'a');
    EXPECT_EQ(ExpandedCommandLine(L"\"%1\" %*", program, fits).size(), LongestCommandLine);
    try {
        ExpandedCommandLine(L"\"%1\" %*", program, fits + L"b");
        ADD_FAILURE() << "a command line of 32,767 characters was accepted";
    } catch (const EEngineStartError& error) {
        EXPECT_NE(std::string(error.what()).find("32767"), std::string::npos) << error.what();
    }
}

TEST(MachineProgramCommandTemplate, IsTheMachinesOpenCommandForPrograms) {
    // Wine's and Windows' own value.
    EXPECT_EQ(launcher::MachineProgramCommandTemplate(), L"\"%1\" %*");
}

}  // namespace
