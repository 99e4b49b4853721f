// Texts of the executable's own string table, loaded by id, as UTF-8.
#pragma once

#include <string>

namespace runtime {

// The whole text of string `id` of the running executable, or an empty string
// when the table has no such entry.
std::string LoadResString(unsigned id);

}  // namespace runtime
