/*
 * Takes the arguments out of a process's command line and puts them, with a program's path, into a
 * command template that is read from the machine's registry. ExpandedCommandLine scans the
 * template once from left to right and never scans the text it puts in, so a % inside a path or an
 * argument stays as it is. The functions share no state, and the two that can fail throw
 * EEngineStartError with a message for the user.
 */
#include "launcher/safe_extraction/engine_command_line.h"

#include <windows.h>

#include <vector>

#include "launcher/safe_extraction/safety_error.h"
#include "runtime/wide_text.h"

namespace launcher {

namespace {

constexpr const wchar_t* MachineProgramCommandKey = L"Software\\Classes\\exefile\\shell\\open\\command";

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

std::string TemplateMessage(const std::wstring& commandTemplate) {
    return "Der Befehl des Systems zum Starten von Programmen (" + runtime::Utf8FromWide(commandTemplate) +
           ") startet das Setup-Programm nicht selbst.";
}
std::string TooLongMessage(std::size_t length) {
    return "Die Befehlszeile f\u00fcr das Setup-Programm w\u00e4re " + std::to_string(length) +
           " Zeichen lang; Windows erlaubt h\u00f6chstens " + std::to_string(LongestCommandLine) + ".";
}
std::string NoTemplateMessage(LONG error) {
    return "Der Befehl des Systems zum Starten von Programmen l\u00e4sst sich nicht lesen: Fehler " +
           std::to_string(error) + ".";
}

// The length of the template's leading program placeholder ("%1", %1, "%L"
// or %L), or 0 when it starts with anything else.
std::size_t ProgramPlaceholderLength(const std::wstring& commandTemplate) {
    // The comparison is exact, hence both cases of L. A blank or the end must follow the
    // placeholder: "%1" %* gives 4, but %1x gives 0, since the program's name would run on into
    // other text.
    for (const wchar_t* placeholder : {L"\"%1\"", L"\"%L\"", L"\"%l\"", L"%1", L"%L", L"%l"}) {
        const std::wstring text = placeholder;
        if (commandTemplate.compare(0, text.size(), text) == 0 &&
            (commandTemplate.size() == text.size() || IsBlank(commandTemplate[text.size()])))
            return text.size();
    }
    return 0;
}

}  // namespace

std::wstring ArgumentsAfterProgramName(const std::wstring& commandLine) {
    std::size_t at = 0;
    bool quoted = false;
    // With "C:\a b\s.exe"  /x the blank inside the quotes is passed over, the loop stops at the
    // first blank after the closing quote, and the result is /x. A quote left open runs to the end
    // and gives an empty result.
    for (; at < commandLine.size(); ++at) {
        if (commandLine[at] == L'"')
            quoted = !quoted;
        else if (!quoted && IsBlank(commandLine[at]))
            break;
    }
    while (at < commandLine.size() && IsBlank(commandLine[at])) ++at;
    return commandLine.substr(at);
}

std::wstring ExpandedCommandLine(const std::wstring& commandTemplate, const std::wstring& program,
                                 const std::wstring& arguments) {
    if (ProgramPlaceholderLength(commandTemplate) == 0) throw EEngineStartError(TemplateMessage(commandTemplate));
    std::wstring expanded;
    for (std::size_t at = 0; at < commandTemplate.size(); ++at) {
        const wchar_t c = commandTemplate[at];
        const wchar_t next = at + 1 < commandTemplate.size() ? commandTemplate[at + 1] : L'\0';
        // A % that is the last character has nothing to select and is kept.
        if (c != L'%' || next == L'\0') {
            expanded += c;
            continue;
        }
        // Both characters are used up here, so the second % of %% cannot open another placeholder.
        // An unknown pair such as %2 is kept whole.
        ++at;
        if (next == L'1' || next == L'L' || next == L'l')
            expanded += program;
        else if (next == L'*')
            expanded += arguments;
        else if (next == L'%')
            expanded += L'%';
        else
            expanded.append({c, next});
    }
    if (expanded.size() > LongestCommandLine) throw EEngineStartError(TooLongMessage(expanded.size()));
    return expanded;
}

std::wstring MachineProgramCommandTemplate() {
    // RRF_RT_REG_SZ only: an expandable value would take its variables from
    // this process's environment, which the user sets.
    DWORD size = 0;
    LONG result =
        RegGetValueW(HKEY_LOCAL_MACHINE, MachineProgramCommandKey, nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &size);
    if (result != ERROR_SUCCESS) throw EEngineStartError(NoTemplateMessage(result));
    // The size is in bytes: 16 bytes give 8 characters and one spare, 9 in all. Should the value
    // grow between the two calls, the second fails and the error is thrown instead of a cut
    // template being returned.
    std::vector<wchar_t> value(size / sizeof(wchar_t) + 1);
    size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    result = RegGetValueW(HKEY_LOCAL_MACHINE, MachineProgramCommandKey, nullptr, RRF_RT_REG_SZ, nullptr, value.data(),
                          &size);
    if (result != ERROR_SUCCESS) throw EEngineStartError(NoTemplateMessage(result));
    return value.data();
}

}  // namespace launcher
