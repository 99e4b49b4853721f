#include "launcher/safe_extraction/extraction_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>

#include "launcher/safe_extraction/safety_error.h"
#include "runtime/errors.h"
#include "support/wide_paths.h"

namespace {

using testsupport::Names;
using testsupport::TWideTempDir;

const std::string FolderName = "Inst-Setup_Brivante12_Win64";

// The entries beside the folder that the run moved aside.
std::vector<std::string> MovedAside(const TWideTempDir& temp) {
    std::vector<std::string> moved;
    for (const std::string& name : Names(temp.path()))
        if (name.rfind(FolderName + ".alt-", 0) == 0) moved.push_back(name);
    return moved;
}

HANDLE OpenFolder(const std::string& path, DWORD access, DWORD share) {
    return CreateFileW(testsupport::Wide(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

TEST(TExtractionFolder, IsAlwaysANewEmptyFolderAndWhatWasThereIsMovedAsideUntouched) {
    for (const std::string& name : testsupport::ProfileNames()) {
        SCOPED_TRACE(name);
        const TWideTempDir temp(name);
        const launcher::TTempFolder tempFolder(temp.path() + "\\");
        const std::string folderPath = temp / FolderName;
        // Nothing there; a prepared folder with planted entries (the one the
        // run before left); a file in its place.
        const std::function<void()> prepare[] = {
            [] {},
            [&] {
                testsupport::MakeFolder(folderPath);
                testsupport::PutFile(folderPath + "\\version.dll", "planted");
                testsupport::MakeFolder(folderPath + "\\Setup.exe.local");
            },
            [&] {
                testsupport::RemoveTree(folderPath);
                testsupport::PutFile(folderPath, "a file");
            },
        };
        for (std::size_t i = 0; i < std::size(prepare); ++i) {
            const std::vector<std::string> before = MovedAside(temp);
            prepare[i]();
            std::string aside;
            {
                const launcher::TExtractionFolder folder(tempFolder, FolderName);
                EXPECT_EQ(folder.Path(), folderPath);
                EXPECT_TRUE(testsupport::IsFolder(folderPath));
                EXPECT_TRUE(Names(folderPath).empty());
                EXPECT_EQ(folder.MovedAside() != nullptr && folder.MovedAside() != INVALID_HANDLE_VALUE, i != 0);
                aside = folder.MovedAsidePath();
            }
            const std::vector<std::string> after = MovedAside(temp);
            ASSERT_EQ(after.size(), before.size() + (i == 0 ? 0 : 1));
            // Held by the run (without sharing its removal) until then, and untouched.
            if (i == 1) {
                EXPECT_EQ(Names(aside), (std::vector<std::string>{"Setup.exe.local", "version.dll"}));
            } else if (i == 2) {
                EXPECT_EQ(testsupport::Content(aside), "a file");
            }
        }
    }
}

TEST(TExtractionFolder, AFolderHeldWithoutDeleteSharingStopsTheRunAndStaysAsItWas) {
    const TWideTempDir temp("held");
    const std::string folderPath = temp / FolderName;
    testsupport::MakeFolder(folderPath);
    testsupport::PutFile(folderPath + "\\Setup.exe", "a running engine");
    // As a setup engine of an earlier run holds it.
    const HANDLE held = OpenFolder(folderPath, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const launcher::TTempFolder tempFolder(temp.path() + "\\");
    EXPECT_THROW(launcher::TExtractionFolder(tempFolder, FolderName), launcher::EUnsafeExtractionError);
    CloseHandle(held);
    EXPECT_EQ(testsupport::Content(folderPath + "\\Setup.exe"), "a running engine");
    EXPECT_TRUE(MovedAside(temp).empty());
}

TEST(TExtractionFolder, FilesAreCreatedAnewInsideAndNamedByTheirFullPath) {
    for (const std::string& name : testsupport::ProfileNames()) {
        const TWideTempDir temp(name);
        const launcher::TTempFolder tempFolder(temp.path() + "\\");
        const launcher::TExtractionFolder folder(tempFolder, FolderName);
        const std::string file = name + ".dat";
        EXPECT_EQ(folder.PathOf(file), temp / (FolderName + "\\" + file));
        { const launcher::TOwnedHandle created = folder.CreateFile(file); EXPECT_TRUE(created.IsValid()); }
        EXPECT_TRUE(testsupport::EntryExists(folder.PathOf(file))) << name;
        try {
            folder.CreateFile(file);
            ADD_FAILURE() << "an existing file was created again";
        } catch (const runtime::EFCreateError& error) {
            EXPECT_EQ(error.message(), "Kann Datei " + folder.PathOf(file) + " nicht erstellen");
        }
        EXPECT_TRUE(folder.OpenFile(file, GENERIC_READ, 0).IsValid());
        EXPECT_FALSE(folder.OpenFile("absent", GENERIC_READ, 0).IsValid());
    }
}

// The engine may create and rename files inside; nobody may rename or remove
// the folder while the run or the engine it started holds it.
TEST(TExtractionFolder, TheHoldPassesToTheStartedProcessAndEndsWithIt) {
    const TWideTempDir temp("hand-over");
    const std::string folderPath = temp / FolderName;
    const std::string renamed = temp / "renamed";
    const launcher::TTempFolder tempFolder(temp.path() + "\\");
    PROCESS_INFORMATION child = {};
    {
        const launcher::TExtractionFolder folder(tempFolder, FolderName);
        testsupport::PutFile(folderPath + "\\a.tmp", "x");
        EXPECT_TRUE(MoveFileW(testsupport::Wide(folderPath + "\\a.tmp").c_str(),
                              testsupport::Wide(folderPath + "\\b.tmp").c_str()));
        EXPECT_FALSE(MoveFileW(testsupport::Wide(folderPath).c_str(), testsupport::Wide(renamed).c_str()));
        // Any process will do; it never runs.
        wchar_t self[MAX_PATH + 1] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring commandLine = L"\"" + std::wstring(self) + L"\" --gtest_list_tests";
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        ASSERT_TRUE(CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                                   nullptr, &startup, &child));
        folder.HandOverTo(child.hProcess);
    }
    EXPECT_FALSE(MoveFileW(testsupport::Wide(folderPath).c_str(), testsupport::Wide(renamed).c_str()))
        << "the started process holds the folder";
    TerminateProcess(child.hProcess, 0);
    WaitForSingleObject(child.hProcess, 10000);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    EXPECT_TRUE(MoveFileW(testsupport::Wide(folderPath).c_str(), testsupport::Wide(renamed).c_str()));
}

}  // namespace
