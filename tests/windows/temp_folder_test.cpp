/*
 * Checks how the temporary folder is found and opened. GetTempFolder is steered through TMP, which
 * TTmpVariable sets for one scope and then puts back; the variable belongs to the whole process,
 * so such tests must not overlap in it. TTempFolder is given its paths directly.
 */
#include "launcher/safe_extraction/temp_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "launcher/safe_extraction/safety_error.h"
#include "support/wide_paths.h"

namespace {

using testsupport::TWideTempDir;

// Sets TMP for this process, as the user's environment does, and restores it.
class TTmpVariable {
   public:
    explicit TTmpVariable(const std::string& value) {
        wchar_t old[32768] = {};
        // 32768 holds the longest value Windows allows, with its null; length 0 means there is no
        // value to put back.
        const DWORD length = GetEnvironmentVariableW(L"TMP", old, 32768);
        Had = length > 0;
        Old = old;
        SetEnvironmentVariableW(L"TMP", testsupport::Wide(value).c_str());
    }
    // nullptr deletes the variable, so a TMP that was not there before is gone again.
    ~TTmpVariable() { SetEnvironmentVariableW(L"TMP", Had ? Old.c_str() : nullptr); }

   private:
    bool Had;
    std::wstring Old;
};

TEST(GetTempFolder, GivesEveryProfilePathExactly) {
    for (const std::string& name : testsupport::ProfileNames()) {
        const TWideTempDir profile(name);
        const std::string temp = profile / "Temp";
        testsupport::MakeFolder(temp);
        const TTmpVariable tmp(temp);
        EXPECT_EQ(launcher::GetTempFolder(), temp + "\\") << name;
    }
}

TEST(GetTempFolder, APathLongerThan254CharactersIsRefused) {
    const TWideTempDir dir("long");
    // One character too many: for a dir path of 40 characters, 40 + 1 + 214 = 255.
    const std::string longPath = dir.path() + "\\" + std::string(254 - dir.path().size(), 'L');
    const TTmpVariable tmp(longPath);
    EXPECT_THROW(launcher::GetTempFolder(), launcher::ETempFolderError);
}

TEST(TTempFolder, OpensAnExistingFolderAndCreatesMissingOnesInsideEachOther) {
    for (const std::string& name : testsupport::ProfileNames()) {
        const TWideTempDir profile(name);
        // The first path exists already; the second lacks two levels, the name and Temp inside it.
        const struct {
            std::string Path;
            std::string Deepest;
        } cases[] = {
            {profile.path() + "\\", profile.path()},
            {profile / (name + "\\Temp\\"), profile / (name + "\\Temp")},
        };
        for (const auto& c : cases) {
            const launcher::TTempFolder temp(c.Path);
            EXPECT_EQ(temp.Path(), c.Path);
            EXPECT_TRUE(testsupport::IsFolder(c.Deepest)) << c.Path;
        }
    }
}

TEST(TTempFolder, NetworkPathsAndNonFoldersAreRefused) {
    const TWideTempDir dir("refused");
    testsupport::PutFile(dir / "file", "x");
    // A network share in plain and in long-path form, then a file standing where the folder itself
    // or its parent should be.
    const std::string refused[] = {
        "\\\\server.invalid\\share\\Temp\\",
        "\\\\?\\UNC\\server.invalid\\share\\Temp\\",
        dir / "file\\",
        dir / "file\\below\\",
    };
    for (const std::string& path : refused) EXPECT_THROW(launcher::TTempFolder{path}, launcher::EUnsafeExtractionError) << path;
    EXPECT_EQ(testsupport::Content(dir / "file"), "x");
}

}  // namespace
