// The setup engine's command line: what the bootstrapper was given after its
// own program name, put into the machine's command template for programs, so
// that the engine receives it exactly as typed.
#pragma once

#include <cstddef>
#include <string>

namespace launcher {

// The longest command line CreateProcessW takes: 32,767 characters with the
// terminating zero.
constexpr std::size_t LongestCommandLine = 32766;

// What follows the program name in `commandLine` (the process's own, from
// GetCommandLineW), without the blanks that separate it, and otherwise
// unchanged: quotes, backslashes, empty arguments and trailing blanks stay.
// The program name ends as the C runtime ends its first argument: at the first
// space or tab outside double quotes, a quote only switching quoting on or off.
std::wstring ArgumentsAfterProgramName(const std::wstring& commandLine);

// The command line that `commandTemplate` (the form of
// HKEY_LOCAL_MACHINE\Software\Classes\exefile\shell\open\command, normally
// "%1" %*) gives for the program at `program` and `arguments`: %1 and %L
// stand for the program, %* for the arguments, %% for one %; any other text
// is kept. The template must name the program itself first (%1 or %L,
// quoted or not): anything else would start another program than the one
// written and checked. Raises EEngineStartError when it does not, and when
// the result is longer than LongestCommandLine (nothing is ever cut).
std::wstring ExpandedCommandLine(const std::wstring& commandTemplate, const std::wstring& program,
                                 const std::wstring& arguments);

// The machine's command template for opening a program, read from
// HKEY_LOCAL_MACHINE only (never the user's classes, which take precedence
// in the merged view). Raises EEngineStartError when there is none.
std::wstring MachineProgramCommandTemplate();

}  // namespace launcher
