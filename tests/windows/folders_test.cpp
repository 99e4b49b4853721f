/*
 * Exercises ForceFolder and GetTempFolder on the real file system. ForceFolder reports no failure
 * to its caller, so the tests look at the disk afterwards to learn what was created or left alone.
 * GetTempFolder is compared with what the system call itself returns.
 */
#include "launcher/folders.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "support/files.h"
#include "support/temp_dir.h"

namespace {

using testsupport::TTempDir;

bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // The first test is needed because INVALID_FILE_ATTRIBUTES has all bits set and would pass the
    // directory test for a missing path.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(ForceFolder, CreatesEveryMissingParent) {
    const TTempDir dir;
    const struct {
        std::string Path;
        std::string Deepest;
    } cases[] = {
        {dir / "a\\b\\", dir / "a\\b"},
        {dir / "c\\d\\e", dir / "c\\d\\e"},
        {dir / "f\\\\", dir / "f"},  // one trailing backslash is dropped per level; the rest still lands on f
    };
    for (const auto& c : cases) {
        launcher::ForceFolder(c.Path);
        EXPECT_TRUE(IsFolder(c.Deepest)) << c.Path;
    }
}

TEST(ForceFolder, LeavesAnExistingFolderAndItsContent) {
    const TTempDir dir;
    const std::string file = dir / "kept.txt";
    testsupport::WriteFile(file, testsupport::Text("kept"));
    launcher::ForceFolder(dir.path().string());
    EXPECT_EQ(testsupport::ReadFile(file), testsupport::Text("kept"));
}

TEST(ForceFolder, AFileInTheWayIsLeftAndNothingIsRaised) {
    const TTempDir dir;
    const std::string blocker = dir / "Inst-Setup_Brivante12_Win64";
    testsupport::WriteFile(blocker, testsupport::Text("x"));
    EXPECT_NO_THROW(launcher::ForceFolder(blocker));
    // A folder below a file cannot be created, so the walk up the parents meets the blocker and
    // has to stop there quietly.
    EXPECT_NO_THROW(launcher::ForceFolder(blocker + "\\below"));
    EXPECT_EQ(testsupport::ReadFile(blocker), testsupport::Text("x"));
    EXPECT_FALSE(IsFolder(blocker + "\\below"));
}

TEST(ForceFolder, DrivesRootsAndEmptyPathsEndTheWalk) {
    for (const char* path : {"", "C:", "C:\\", "\\", "Q:"}) EXPECT_NO_THROW(launcher::ForceFolder(path)) << path;
    // The test relies on the machine having no drive Q.
    EXPECT_FALSE(IsFolder("Q:\\"));
}

TEST(GetTempFolder, IsTheSystemsTemporaryPathEndingInABackslash) {
    char expected[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathA(MAX_PATH, expected);
    const std::string folder = launcher::GetTempFolder();
    // GetTempPathA returns the length without the terminating null, which is the count this
    // constructor takes.
    EXPECT_EQ(folder, std::string(expected, length));
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '\\');
}

}  // namespace
