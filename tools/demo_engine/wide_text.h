// Text at the Win32 boundary of the programs around the bootstrapper: paths
// are UTF-8 inside them and UTF-16 at every call, so that a folder under a
// user profile of any name works; never the ANSI code page.
#pragma once

#include <windows.h>

#include <string>

#include "runtime/wide_text.h"

namespace engine {

using runtime::Utf8FromWide;

inline std::wstring WideFromCodePage(UINT codePage, const std::string& text) {
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

// Bytes that are not UTF-8 become U+FFFD, so a damaged name cannot turn into another one.
inline std::wstring WideFromUtf8(const std::string& text) { return WideFromCodePage(CP_UTF8, text); }

// The list files of the payload are Windows-1252 text, whatever the machine's code page.
inline std::string Utf8FromWindows1252(const std::string& text) { return Utf8FromWide(WideFromCodePage(1252, text)); }

}  // namespace engine
