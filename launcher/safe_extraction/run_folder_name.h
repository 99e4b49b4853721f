// The name of the folder of one run in the machine's temporary folder: the
// folder prefix and 32 hexadecimal digits, 128 bits from the system's random
// generator, so that nobody can know it before the run has made it.
#pragma once

#include <string>

namespace launcher {

// A new name, "Inst-" and 32 lower-case hexadecimal digits. Raises
// EUnsafeExtractionError when the system's random generator cannot be had.
std::wstring NewRunFolderName();

// Whether `name` has exactly the form NewRunFolderName gives.
bool IsRunFolderName(const std::wstring& name);

}  // namespace launcher
