// What the small programs around the bootstrapper (the setup engines it starts,
// the end-to-end test helper) need of their surroundings: the folder they were
// started from, their working directory, and report files that a reader polling
// for them never sees half written.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

namespace engine {

// The folder of the running executable, without a trailing backslash.
inline std::string OwnFolder() {
    char path[MAX_PATH + 1] = {};
    const std::string self(path, GetModuleFileNameA(nullptr, path, MAX_PATH));
    return self.substr(0, self.find_last_of('\\'));
}

inline std::string CurrentFolder() {
    char path[MAX_PATH + 1] = {};
    return std::string(path, GetCurrentDirectoryA(MAX_PATH, path));
}

// Writes text to path under a temporary name and renames it into place; false on any failure.
inline bool WriteWholeFile(const std::string& path, const std::string& text) {
    const std::string partial = path + ".partial";
    std::FILE* out = std::fopen(partial.c_str(), "wb");
    if (!out) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (std::fclose(out) != 0 || !written) return false;
    return MoveFileExA(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

}  // namespace engine
