// Text at the Windows boundary: the programs' strings are UTF-8, the system's
// wide calls take UTF-16. Conversions are exact both ways; nothing passes
// through the ANSI code page. Header only, so that every Windows program of
// the project (the bootstrapper, the library's file layer, the tool, the setup
// engines) shares it without linking the runtime.
#pragma once

#include <windows.h>

#include <string>

#include "runtime/exception.h"

namespace runtime {

// UTF-16 of a UTF-8 text; false (and `wide` empty) for a text that is not UTF-8.
inline bool TryWideFromUtf8(const std::string& text, std::wstring& wide) {
    wide.clear();
    if (text.empty()) return true;
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0) return false;
    wide.resize(static_cast<std::size_t>(length));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
    return true;
}

// UTF-16 of a UTF-8 text. Raises runtime::Exception for a text that is not UTF-8.
inline std::wstring WideFromUtf8(const std::string& text) {
    std::wstring wide;
    if (!TryWideFromUtf8(text, wide)) throw Exception("Der Text \"" + text + "\" ist kein UTF-8.");
    return wide;
}

// UTF-16 of a text to be shown or recorded: one that is not UTF-8 (a system
// text in another code page) gets U+FFFD in place of each byte that does not decode.
inline std::wstring WideShownFromUtf8(const std::string& text) {
    std::wstring wide;
    if (TryWideFromUtf8(text, wide)) return wide;
    for (const char c : text) wide += static_cast<unsigned char>(c) < 0x80 ? static_cast<wchar_t>(c) : L'\xFFFD';
    return wide;
}

// UTF-8 of a UTF-16 text; an unpaired surrogate becomes U+FFFD.
inline std::string Utf8FromWide(const wchar_t* text, std::size_t length) {
    if (length == 0) return std::string();
    const int size = static_cast<int>(length);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, size, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::string();
    std::string narrow(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, size, narrow.data(), bytes, nullptr, nullptr);
    return narrow;
}
inline std::string Utf8FromWide(const std::wstring& text) { return Utf8FromWide(text.data(), text.size()); }

}  // namespace runtime
