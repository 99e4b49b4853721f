/*
 * Builds a run folder's name from the prefix and random bytes written as hexadecimal digits, and
 * recognises names of that form.
 */
#include "launcher/safe_extraction/run_folder_name.h"

#include <cstdint>
#include <string_view>

#include "launcher/common/paths.h"
#include "launcher/safe_extraction/system_random.h"

namespace launcher {

namespace {

constexpr std::size_t RandomBytes = 16;
constexpr const wchar_t* HexDigits = L"0123456789abcdef";

// Widens character by character, which is correct only while the prefix is plain ASCII.
std::wstring Prefix() {
    const std::string prefix = FolderPrefix;
    return std::wstring(prefix.begin(), prefix.end());
}

}  // namespace

std::wstring NewRunFolderName() {
    std::uint8_t bytes[RandomBytes] = {};
    FillFromSystemGenerator(bytes, RandomBytes);
    std::wstring name = Prefix();
    for (const std::uint8_t byte : bytes) {
        // The high half comes first: 0x3f gives "3", then "f".
        name += HexDigits[byte >> 4];
        name += HexDigits[byte & 0x0F];
    }
    return name;
}

bool IsRunFolderName(const std::wstring& name) {
    const std::wstring prefix = Prefix();
    // Checking the length first makes the digit loop cover exactly 32 characters. Upper-case
    // digits are refused.
    if (name.size() != prefix.size() + 2 * RandomBytes || name.compare(0, prefix.size(), prefix) != 0) return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i)
        if (std::wstring_view(HexDigits).find(name[i]) == std::wstring_view::npos) return false;
    return true;
}

}  // namespace launcher
