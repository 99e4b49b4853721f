#include "file_names.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace lzhtool {

namespace {

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string PackedNameFor(const std::string& in) {
    std::size_t last = in.size();
    while (last > 0 && IsUtf8Continuation(in[last - 1])) --last;
    if (last > 0) --last;
    return in.substr(0, last) + "_";
}

std::string NameBelow(const std::string& folder, const std::string& relative) {
    return (fs::u8path(folder) / fs::u8path(relative)).u8string();
}

std::string SameFileKey(const std::string& path) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(fs::absolute(fs::u8path(path), ec), ec);
    if (ec) resolved = fs::u8path(path).lexically_normal();
    std::string key = resolved.u8string();
#ifdef _WIN32
    // Windows compares names without regard to case; this folds the ASCII letters
    // only, so two names differing in the case of other letters are not caught.
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
#endif
    return key;
}

}  // namespace lzhtool
