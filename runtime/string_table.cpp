#include "runtime/string_table.h"

#include <windows.h>

#include <vector>

namespace runtime {

std::string LoadResString(unsigned id) {
    // LoadStringA cuts a text to the buffer and gives no sign of it other than a
    // full buffer, so grow until the text leaves room; an entry holds at most
    // 65,535 characters.
    std::vector<char> buffer(256);
    for (;;) {
        const int length = LoadStringA(GetModuleHandleA(nullptr), id, buffer.data(), static_cast<int>(buffer.size()));
        if (length <= 0) return std::string();
        if (static_cast<std::size_t>(length) + 1 < buffer.size() || buffer.size() > 65536)
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 4);
    }
}

}  // namespace runtime
