#include "launcher/held_file.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "launcher/safety_error.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

using testsupport::TTempDir;

HANDLE OpenFor(const std::string& path, DWORD access, DWORD sharing) {
    return CreateFileA(path.c_str(), access, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(THeldFile, OthersMayReadButNotWriteOrDeleteWhileItIsHeld) {
    const TTempDir dir;
    const std::string path = dir / "Setup.exe";
    testsupport::WriteFile(path, testsupport::Text("engine"));
    {
        const launcher::THeldFile held(path);
        const HANDLE reader = OpenFor(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE);
        EXPECT_NE(reader, INVALID_HANDLE_VALUE);
        CloseHandle(reader);
        EXPECT_EQ(OpenFor(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE), INVALID_HANDLE_VALUE);
        EXPECT_FALSE(DeleteFileA(path.c_str()));
    }
    EXPECT_TRUE(DeleteFileA(path.c_str()));
}

TEST(THeldFile, AFileThatCannotBeHeldStopsTheRun) {
    const TTempDir dir;
    EXPECT_THROW(launcher::THeldFile(dir / "absent.exe"), launcher::EUnsafeExtractionError);
    CreateDirectoryA((dir / "folder.exe").c_str(), nullptr);
    EXPECT_THROW(launcher::THeldFile(dir / "folder.exe"), launcher::EUnsafeExtractionError);
}

}  // namespace
