/*
 * Checks which entries CleanUpMovedAside deletes from a folder that stood in the way of a new
 * extraction folder. LeftAfterCleanUp fills the old folder, lets TExtractionFolder move it aside,
 * runs the clean-up with the list from Written, and reports what remains. An entry may go only if
 * it is a file directly in that folder whose name and bytes match the list. The folder itself goes
 * only when nothing is left in it.
 */
#include "launcher/safe_extraction/moved_aside_cleanup.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>

#include "support/wide_paths.h"

namespace {

using testsupport::Names;
using testsupport::TWideTempDir;

const std::string FolderName = "Inst-Setup_Brivante12_Win64";
const std::string Engine = "engine bytes";
const std::string Notes = "notes bytes";

// The entries point into Engine and Notes instead of holding copies, so those strings must outlive
// the list; as constants of this file they do.
std::vector<launcher::TWrittenFile> Written() {
    return {{"Setup.exe", Engine.data(), Engine.size()}, {"Notes.txt", Notes.data(), Notes.size()}};
}

// Moves the prepared folder aside as a run does, cleans up, and gives what is left of it.
// `holdAside` may open an entry of the folder moved aside before the clean-up; it is closed afterwards.
std::vector<std::string> LeftAfterCleanUp(const TWideTempDir& temp, const std::function<void(const std::string&)>& prepare,
                                          bool& folderLeft,
                                          const std::function<HANDLE(const std::string&)>& holdAside = nullptr) {
    const std::string folderPath = temp / FolderName;
    testsupport::MakeFolder(folderPath);
    // Has to run before TExtractionFolder is constructed, because the folder must already have its
    // content when it is moved aside.
    prepare(folderPath);
    const launcher::TTempFolder tempFolder(temp.path() + "\\");
    std::string aside;
    {
        const launcher::TExtractionFolder folder(tempFolder, FolderName);
        // Copied out because the path is still needed after the extraction folder object is gone.
        aside = folder.MovedAsidePath();
        // Without a callback the handle stays INVALID_HANDLE_VALUE, which also skips the
        // CloseHandle below. The callback gets the new path, as the file has moved by then.
        const HANDLE held = holdAside ? holdAside(aside) : INVALID_HANDLE_VALUE;
        launcher::CleanUpMovedAside(folder, Written());
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    }
    folderLeft = testsupport::IsFolder(aside);
    // An empty list alone could mean an empty folder or none, so folderLeft carries the
    // difference.
    return folderLeft ? Names(aside) : std::vector<std::string>{};
}

TEST(CleanUpMovedAside, RemovesOnlyFilesWithTheNameAndTheBytesOfThisRun) {
    const struct {
        const char* What;
        std::function<void(const std::string&)> Prepare;
        std::vector<std::string> Left;
        bool FolderLeft;
    } cases[] = {
        {"an earlier run's files only: all of it goes",
         [](const std::string& f) {
             testsupport::PutFile(f + "\\Setup.exe", Engine);
             testsupport::PutFile(f + "\\notes.TXT", Notes);  // names compare without regard to case
         },
         {}, false},
        {"other bytes, other names and folders stay",
         [](const std::string& f) {
             // The right name with other bytes: 16 of them where Engine has 12.
             testsupport::PutFile(f + "\\Setup.exe", "a planted engine");
             // Begins with all of Notes and is one byte longer, so comparing only the first 11
             // bytes would wrongly match.
             testsupport::PutFile(f + "\\Notes.txt", Notes + "!");
             // The right bytes under a name that is not in the list.
             testsupport::PutFile(f + "\\version.dll", Engine);
             testsupport::MakeFolder(f + "\\de-DE");
             // Name and bytes both match, but the file lies one level down, where the clean-up
             // must not reach.
             testsupport::PutFile(f + "\\de-DE\\Setup.exe", Engine);
             testsupport::PutFile(f + "\\SetupReport.txt", "what the engine wrote");
         },
         {"Notes.txt", "SetupReport.txt", "Setup.exe", "de-DE", "version.dll"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const TWideTempDir temp("cleanup");
        bool folderLeft = false;
        std::vector<std::string> left = LeftAfterCleanUp(temp, c.Prepare, folderLeft);
        std::vector<std::string> expected = c.Left;
        // The table is not in sorted order: "Setup.exe" sorts before "SetupReport.txt", and
        // "de-DE" after both, since capitals come first.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(left, expected);
        EXPECT_EQ(folderLeft, c.FolderLeft);
    }
}

TEST(CleanUpMovedAside, AFileHeldOpenByAnotherProgramStays) {
    const TWideTempDir temp("cleanup-held");
    bool folderLeft = false;
    const std::vector<std::string> left = LeftAfterCleanUp(
        temp, [&](const std::string& f) { testsupport::PutFile(f + "\\Setup.exe", Engine); }, folderLeft,
        [](const std::string& aside) {
            // Sharing for reading but not for deletion makes Windows refuse the delete while this
            // handle is open. Name and bytes match, so the open handle is the one thing that keeps
            // the file.
            return CreateFileW(testsupport::Wide(aside + "\\Setup.exe").c_str(), GENERIC_READ, FILE_SHARE_READ,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        });
    EXPECT_EQ(left, std::vector<std::string>{"Setup.exe"});
}

}  // namespace
