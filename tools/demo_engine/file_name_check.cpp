/*
 * Judges a name by its bytes alone, without asking the disk. The checks in FileNameFault run in a
 * fixed order and the first that applies gives the reason. Case folding covers A to Z only, so
 * other characters must match byte for byte.
 */
#include "file_name_check.h"

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Names that open a device in every folder, also with an extension ("nul.txt").
bool IsDeviceName(const std::string& name) {
    // Cuts at the first dot, so "con.tar.gz" is judged as "con". For "  .txt" only spaces are
    // left: the search below gives npos, npos + 1 wraps to 0, and the whole base is erased.
    std::string base = name.substr(0, name.find('.'));
    // Windows drops spaces before the extension when it looks for a device.
    base.erase(base.find_last_not_of(' ') + 1);
    std::transform(base.begin(), base.end(), base.begin(), LowerAscii);
    static const char* const devices[] = {"con", "prn", "aux", "nul"};
    for (const char* device : devices)
        if (base == device) return true;
    // "com1" and "LPT9" match here, while "com0" and "com10" pass.
    return base.size() == 4 && (base.compare(0, 3, "com") == 0 || base.compare(0, 3, "lpt") == 0) &&
           base[3] >= '1' && base[3] <= '9';
}

}  // namespace

std::string FileNameFault(const std::string& name) {
    if (name.empty()) return "the name is empty";
    if (name == "." || name == "..") return "the name stands for a folder";
    for (const char c : name) {
        if (c == '\\' || c == '/') return "the name holds a path separator";
        if (c == ':') return "the name holds a drive or stream colon";
        // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and
        // count as control characters. The first test also catches a NUL, which strchr would
        // otherwise find as its string's terminator.
        if (static_cast<unsigned char>(c) < 0x20 || std::strchr("<>\"|?*", c) != nullptr)
            return "the name holds a character that Windows does not allow in names";
    }
    if (name.back() == '.' || name.back() == ' ') return "the name ends in a dot or a space, which Windows drops";
    if (IsDeviceName(name)) return "the name is a device's";
    return "";
}

bool SameFileName(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

}  // namespace engine
