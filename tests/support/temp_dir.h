// A fresh folder for one test, removed with everything in it afterwards.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

namespace testsupport {

class TTempDir {
   public:
    TTempDir() {
        static std::atomic<unsigned> counter{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        Path = std::filesystem::temp_directory_path() /
               ("lzhtest-" + std::to_string(stamp) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(Path);
    }
    ~TTempDir() {
        std::error_code ec;
        std::filesystem::remove_all(Path, ec);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    // The full path of `name` inside the folder, as the program's string type.
    std::string operator/(const std::string& name) const { return (Path / name).string(); }
    const std::filesystem::path& path() const { return Path; }

   private:
    std::filesystem::path Path;
};

}  // namespace testsupport
