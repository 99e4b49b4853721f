#include "runtime/string_table.h"

#include <windows.h>

#include "runtime/wide_text.h"

namespace runtime {

std::string LoadResString(unsigned id) {
    // With a buffer size of 0, LoadStringW gives the address of the text inside
    // the mapped image and its length: the whole text, never cut.
    const wchar_t* text = nullptr;
    const int length = LoadStringW(GetModuleHandleW(nullptr), id, reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || !text) return std::string();
    return Utf8FromWide(text, static_cast<std::size_t>(length));
}

}  // namespace runtime
