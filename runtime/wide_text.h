// Text at the Windows boundary: the program's strings are UTF-8, the system's
// wide calls take UTF-16. Conversions are exact both ways; nothing passes
// through the ANSI code page.
#pragma once

#include <string>

namespace runtime {

// UTF-16 of a UTF-8 text. Raises runtime::Exception for a text that is not UTF-8.
std::wstring WideFromUtf8(const std::string& text);

// UTF-8 of a UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::string Utf8FromWide(const wchar_t* text, std::size_t length);
inline std::string Utf8FromWide(const std::wstring& text) { return Utf8FromWide(text.data(), text.size()); }

}  // namespace runtime
