/*
 * Checks which folder the launcher accepts as the base for its run folders. Without a path,
 * TBaseFolder must take Temp below the Windows folder that the system reports, even while the
 * variables of this process point elsewhere; with a path, it either keeps that path unchanged or
 * throws EUnsafeExtractionError. The refusal tests then look at the disk, because a refused path
 * must leave nothing behind.
 */
#include "launcher/safe_extraction/base_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "folder_links.h"
#include "launcher/safe_extraction/safety_error.h"
#include "support/wide_paths.h"
#include "test_base.h"

namespace {

using testsupport::TWideTempDir;

// Sets an environment variable of this process, as the user's environment does, and restores it.
class TVariable {
   public:
    // The buffer has room for 32,767 characters and the terminator, the most a variable can hold,
    // so the old value is not cut short.
    TVariable(const wchar_t* name, const std::string& value) : Name(name) {
        wchar_t old[32768] = {};
        Had = GetEnvironmentVariableW(name, old, 32768) > 0;
        Old = old;
        SetEnvironmentVariableW(name, testsupport::Wide(value).c_str());
    }
    // A null value deletes the variable, so one that was absent before is absent again.
    ~TVariable() { SetEnvironmentVariableW(Name, Had ? Old.c_str() : nullptr); }

   private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const wchar_t* Name;
    bool Had;
    std::wstring Old;
};

// Asks the system instead of reading windir or SystemRoot, so the expected value does not move
// with the variables the test changes.
std::string SystemWindowsFolder() {
    wchar_t buffer[MAX_PATH + 1] = {};
    const UINT length = GetSystemWindowsDirectoryW(buffer, MAX_PATH);
    return runtime::Utf8FromWide(buffer, length);
}

TEST(MachineTempFolderPath, IsTheWindowsFoldersTempWhateverTheEnvironmentSays) {
    const TWideTempDir elsewhere("elsewhere");
    const TVariable tmp(L"TMP", elsewhere.path());
    const TVariable temp(L"TEMP", elsewhere.path());
    const TVariable profile(L"USERPROFILE", elsewhere.path());
    const TVariable systemRoot(L"SystemRoot", elsewhere.path());
    const TVariable windir(L"windir", elsewhere.path());
    EXPECT_EQ(launcher::MachineTempFolderPath(), SystemWindowsFolder() + "\\Temp");
}

TEST(TBaseFolder, TheMachinesTempFolderIsAccepted) {
    const launcher::TBaseFolder base;
    EXPECT_EQ(base.Path(), SystemWindowsFolder() + "\\Temp");
    EXPECT_TRUE(base.Get() != nullptr && base.Get() != INVALID_HANDLE_VALUE);
}

TEST(TBaseFolder, OpensAFolderOfEveryProfileName) {
    for (const std::string& name : testsupport::ProfileNames()) {
        const testsupport::TTestBase dir(name);
        EXPECT_EQ(dir.Open().Path(), dir.path()) << name;
    }
}

TEST(TBaseFolder, RefusesWhatIsNoFolderOfADriveAndCreatesNothing) {
    const TWideTempDir dir("refused");
    testsupport::PutFile(dir / "file", "x");
    // The last three kinds fail for their form alone: the prefixed paths and the one with ".."
    // lead to the existing folder. For C:\\t\\refused the latter is C:\\t\\refused\\..\\refused.
    const std::string refused[] = {
        dir / "file",
        dir / "missing",
        dir / "missing\\below",
        "\\\\server.invalid\\share\\Temp",
        "\\\\?\\UNC\\server.invalid\\share\\Temp",
        "\\\\?\\" + dir.path(),
        "\\\\.\\" + dir.path(),
        "relative\\Temp",
        dir.path() + "\\..\\" + dir.path().substr(dir.path().find_last_of('\\') + 1),
    };
    for (const std::string& path : refused)
        EXPECT_THROW(launcher::TBaseFolder{path}, launcher::EUnsafeExtractionError) << path;
    EXPECT_EQ(testsupport::Names(dir.path()), std::vector<std::string>{"file"});
}

TEST(TBaseFolder, ALinkAnywhereOnThePathIsRefused) {
    const TWideTempDir dir("links");
    testsupport::MakeFolder(dir / "target");
    testsupport::MakeFolder(dir / "target\\Temp");
    ASSERT_TRUE(testsupport::MakeFolderLink(dir / "link", dir / "target"));
    // The second path ends in a real folder and has the link in its middle, so a check of the last
    // component alone would let it through.
    for (const std::string& path : {dir / "link", dir / "link\\Temp"}) {
        try {
            launcher::TBaseFolder base(path);
            ADD_FAILURE() << path << " was accepted";
        } catch (const launcher::EUnsafeExtractionError& error) {
            EXPECT_EQ(error.message(), "Der Ordner " + path +
                                           " f\u00fchrt \u00fcber eine Verkn\u00fcpfung; das Setup legt dort nichts an.");
        }
    }
    EXPECT_TRUE(testsupport::Names(dir / "target\\Temp").empty());
    testsupport::RemoveFolderLink(dir / "link");
}

}  // namespace
