/*
 * Converts between UTF-8 and UTF-16 in two calls each: the first measures, the second fills a
 * string of exactly that size.
 */
#include "runtime/wide_text.h"

#include <windows.h>

#include "runtime/exception.h"

namespace runtime {

std::wstring WideFromUtf8(const std::string& text) {
    // The system call rejects a size of 0, which would make an empty text look like invalid UTF-8.
    if (text.empty()) return std::wstring();
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0) throw Exception("Der Text \"" + text + "\" ist kein UTF-8.");
    // The length excludes a terminator because the size was passed explicitly: the two bytes of
    // "ä" give 1.
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
    return wide;
}

std::string Utf8FromWide(const wchar_t* text, std::size_t length) {
    if (length == 0) return std::string();
    const int size = static_cast<int>(length);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, size, nullptr, 0, nullptr, nullptr);
    // A failed conversion yields an empty string here, whereas WideFromUtf8 raises.
    if (bytes <= 0) return std::string();
    std::string narrow(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, size, narrow.data(), bytes, nullptr, nullptr);
    return narrow;
}

}  // namespace runtime
