/*
 * Checks the folder that each run makes for itself: its random name, the engine folder and Temp
 * inside, the creation of files, and the hold that keeps it in place. A TExtractionFolder is built
 * from an opened base folder and holds its folders while it lives. HandOverTo gives that hold to a
 * started process as well, so that the folders stay fixed after the object is gone and until that
 * process ends.
 */
#include "launcher/safe_extraction/extraction_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <set>

#include "launcher/safe_extraction/run_folder_name.h"
#include "runtime/errors.h"
#include "support/wide_paths.h"
#include "test_base.h"

namespace {

using testsupport::Names;

// This name is the same in every run; only the folder above it has a random one.
const std::string FolderName = "Inst-Setup_Brivante12_Win64";

TEST(RunFolderName, Is128RandomBitsInHexadecimalAndOnlyThatFormCounts) {
    std::set<std::wstring> seen;
    for (int i = 0; i < 64; ++i) {
        const std::wstring name = launcher::NewRunFolderName();
        EXPECT_TRUE(launcher::IsRunFolderName(name)) << runtime::Utf8FromWide(name);
        EXPECT_TRUE(seen.insert(name).second) << "a name came twice";
    }
    // The rejected names include the engine folder's own, which shares the prefix, and variants of
    // this one that are a digit short or long, use capitals, hold a "g" or change the prefix. The
    // comparison is thus strict about case, unlike Windows file names.
    const std::wstring good = L"Inst-0123456789abcdef0123456789abcdef";
    EXPECT_TRUE(launcher::IsRunFolderName(good));
    for (const std::wstring& bad : std::vector<std::wstring>{
             L"Inst-Setup_Brivante12_Win64", good.substr(0, good.size() - 1), good + L"0",
          L"inst-0123456789abcdef0123456789abcdef", L"Inst-0123456789ABCDEF0123456789abcdef",
          L"Inst-0123456789abcdef0123456789abcdeg", L"Xnst-0123456789abcdef0123456789abcdef"})
        EXPECT_FALSE(launcher::IsRunFolderName(bad)) << runtime::Utf8FromWide(bad);
}

TEST(TExtractionFolder, EachRunHasANewFolderOfARandomNameWithTheEngineFolderAndTempInside) {
    for (const std::string& name : testsupport::ProfileNames()) {
        SCOPED_TRACE(name);
        const testsupport::TTestBase dir(name);
        // Both folders are made from one base and exist together, so the checks below also show
        // that the second run does not disturb the first.
        const launcher::TBaseFolder base = dir.Open();
        const launcher::TExtractionFolder first(base);
        const launcher::TExtractionFolder second(base);
        EXPECT_NE(first.RunFolderName(), second.RunFolderName());
        for (const launcher::TExtractionFolder* folder : {&first, &second}) {
            const std::string run = runtime::Utf8FromWide(folder->RunFolderName());
            EXPECT_TRUE(launcher::IsRunFolderName(folder->RunFolderName()));
            EXPECT_EQ(folder->Path(), dir / (run + "\\" + FolderName));
            // The whole list is compared, so nothing else may lie in the run's folder.
            EXPECT_EQ(Names(dir / run), (std::vector<std::string>{FolderName, "Temp"}));
            EXPECT_EQ(folder->TemporaryFolderPath(), dir / (run + "\\Temp"));
            EXPECT_TRUE(Names(folder->Path()).empty());
            EXPECT_TRUE(Names(folder->TemporaryFolderPath()).empty());
        }
    }
}

TEST(TExtractionFolder, FilesAreCreatedAnewInsideAndNamedByTheirFullPath) {
    for (const std::string& name : testsupport::ProfileNames()) {
        const testsupport::TTestBase dir(name);
        const launcher::TExtractionFolder folder(dir.Open());
        const std::string file = name + ".dat";
        { const launcher::TOwnedHandle created = folder.CreateFile(file); EXPECT_TRUE(created.IsValid()); }
        EXPECT_TRUE(testsupport::EntryExists(folder.PathOf(file))) << name;
        try {
            // The first handle is closed by now, so the refusal comes from the file's existence
            // and not from its being open.
            folder.CreateFile(file);
            ADD_FAILURE() << "an existing file was created again";
        } catch (const runtime::EFCreateError& error) {
            EXPECT_EQ(error.message(), "Kann Datei " + folder.PathOf(file) + " nicht erstellen");
        }
        EXPECT_TRUE(folder.OpenFile(file, GENERIC_READ, 0).IsValid());
        // Opening reports a missing file by an invalid handle, whereas creating throws, so callers
        // of OpenFile have to test the result.
        EXPECT_FALSE(folder.OpenFile("absent", GENERIC_READ, 0).IsValid());
    }
}

// The engine may create and rename files inside; nobody may rename or remove
// either folder while the run or the engine it started holds them.
TEST(TExtractionFolder, TheHoldPassesToTheStartedProcessAndEndsWithIt) {
    const testsupport::TTestBase dir("hand-over");
    const launcher::TBaseFolder base = dir.Open();
    // Declared outside the block because the paths and the process are still needed after the
    // folder object is gone.
    std::string folderPath, runPath;
    PROCESS_INFORMATION child = {};
    const auto renamable = [](const std::string& path) {
        const std::string renamed = path + "-renamed";
        // Tries a real rename, which fails while somebody holds the folder without sharing
        // deletion. A rename that works is undone, so that the path is valid for the next check.
        if (!MoveFileW(testsupport::Wide(path).c_str(), testsupport::Wide(renamed).c_str())) return false;
        MoveFileW(testsupport::Wide(renamed).c_str(), testsupport::Wide(path).c_str());
        return true;
    };
    {
        const launcher::TExtractionFolder folder(base);
        folderPath = folder.Path();
        runPath = dir / runtime::Utf8FromWide(folder.RunFolderName());
        testsupport::PutFile(folderPath + "\\a.tmp", "x");
        // The hold covers the folders themselves and not their contents: a file inside can still
        // be renamed.
        EXPECT_TRUE(MoveFileW(testsupport::Wide(folderPath + "\\a.tmp").c_str(),
                              testsupport::Wide(folderPath + "\\b.tmp").c_str()));
        EXPECT_FALSE(renamable(folderPath));
        EXPECT_FALSE(renamable(runPath));
        // Any process will do; it never runs.
        wchar_t self[MAX_PATH + 1] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring commandLine = L"\"" + std::wstring(self) + L"\" --gtest_list_tests";
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        // Suspended, the process can own handles without running any code. The command line is
        // passed as a writable buffer because CreateProcessW may change it.
        ASSERT_TRUE(CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                                   nullptr, &startup, &child));
        // Has to come before the end of the block, where the object gives up its own hold; from
        // then on only the process's hold is left.
        folder.HandOverTo(child.hProcess);
    }
    EXPECT_FALSE(renamable(folderPath)) << "the started process holds the folder";
    EXPECT_FALSE(renamable(runPath)) << "the started process holds the run's folder";
    TerminateProcess(child.hProcess, 0);
    // TerminateProcess returns before the process is gone. Its handles are closed only when it has
    // ended, so without the wait the renames below could still fail.
    WaitForSingleObject(child.hProcess, 10000);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    EXPECT_TRUE(renamable(folderPath));
    EXPECT_TRUE(renamable(runPath));
}

}  // namespace
