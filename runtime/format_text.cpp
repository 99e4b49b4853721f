/*
 * Fills message templates in one pass over the format; inserted arguments are not scanned again,
 * so a % inside a message stays literal.
 */
#include "runtime/format_text.h"

#include <cstdint>
#include <cstdio>

namespace runtime {

std::string FormatText(const std::string& format, std::initializer_list<std::string> arguments) {
    std::string text;
    auto next = arguments.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        const char conversion = i + 1 < format.size() ? format[i + 1] : '\0';
        if (c != '%' || (conversion != 's' && conversion != 'p' && conversion != '%')) {
            text += c;
            continue;
        }
        // Skips the conversion character as well, so "%%s" yields "%s" and uses up no argument.
        ++i;
        if (conversion == '%') {
            text += '%';
        } else if (next != arguments.end()) {
            text += *next++;
        }
    }
    return text;
}

std::string AddressText(const void* address) {
    // Room for the 16 digits of a 64-bit address and the terminator; 0x401000 becomes "00401000".
    char digits[17];
    std::snprintf(digits, sizeof digits, "%08llX",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address)));
    return digits;
}

}  // namespace runtime
