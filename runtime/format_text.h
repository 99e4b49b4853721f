// Filling the placeholders of the string table's texts.
#pragma once

#include <initializer_list>
#include <string>

namespace runtime {

// Replaces each %s or %p of `format`, left to right, by the next argument
// (a %p argument is expected already written as hex digits) and each %% by %.
// Placeholders beyond the arguments become empty; any other % sequence stays
// as written, so a damaged text still shows.
std::string FormatText(const std::string& format, std::initializer_list<std::string> arguments);

// A code address as the error box shows it: eight upper-case hex digits.
std::string AddressText(const void* address);

}  // namespace runtime
