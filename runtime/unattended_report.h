// Reporting an error where nobody can answer a message box: a program started
// by a service or a software distribution system in session 0, or on another
// hidden window station, would wait for ever on the box.
#pragma once

#include <string>

namespace runtime {

// Whether the process's window station is the one shown to a person
// (GetUserObjectInformationW(UOI_FLAGS) with WSF_VISIBLE). A station that
// cannot be asked counts as shown, so that a person never loses a report.
bool HasVisibleWindowStation();

// Writes `caption` and `text` (UTF-8) to the Windows Application event log,
// as an error of the event source `source`, and to standard error when this
// process has one: to a console as its text, to a file or pipe as UTF-8 lines.
// Reports nothing of its own failures: there is nowhere left to report them.
void ReportUnattended(const std::string& source, const std::string& caption, const std::string& text);

}  // namespace runtime
