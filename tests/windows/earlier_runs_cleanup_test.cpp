/*
 * Exercises the removal of trees that earlier runs left in the base folder. LeaveEarlierRun builds
 * such a tree through a real TExtractionFolder, which gives it the name and security of a run, and
 * then sets its age back. The tests create the current run's own folder and call
 * CleanUpEarlierRuns, or call RemoveTreeAllOrNothing for a single tree, and read from the disk
 * what is gone and what stayed. EarlierRunEntries must list exactly what LeaveEarlierRun writes,
 * because expected counts and entry limits are computed from it.
 */
#include "launcher/safe_extraction/earlier_runs_cleanup.h"

#include <gtest/gtest.h>
#include <sddl.h>
#include <windows.h>

#include <cstdio>
#include <iterator>
#include <memory>

#include "aged_tree.h"
#include "folder_links.h"
#include "launcher/safe_extraction/security_descriptors.h"
#include "launcher/safe_extraction/tree_removal.h"
#include "support/wide_paths.h"
#include "support/wine.h"
#include "test_base.h"

namespace {

using testsupport::Names;

// Older than the day for which a left tree may still be continued from.
constexpr unsigned Aged = 25;

// Path() of a TExtractionFolder is the engine's folder one level further down, so the run's folder
// has to be put together from its name.
std::string RunPath(const testsupport::TTestBase& dir, const launcher::TExtractionFolder& folder) {
    return dir / runtime::Utf8FromWide(folder.RunFolderName());
}

// An earlier run's tree, as a run and its engine leave it: the payload, a
// folder the engine wrote, a read-only file; `hours` old.
std::string LeaveEarlierRun(const testsupport::TTestBase& dir, const launcher::TBaseFolder& base,
                            unsigned hours = Aged) {
    // The object holds its folders until the function returns; after that the tree lies on the
    // disk with nobody holding it, as after a run that has ended.
    const launcher::TExtractionFolder earlier(base);
    for (const char* name : {"Notes.txt", "Setup.exe"}) {
        const launcher::TOwnedHandle file = earlier.CreateFile(name);
        DWORD written = 0;
        // Four bytes of each name are enough, since no test reads these two files.
        WriteFile(file.Get(), name, 4, &written, nullptr);
    }
    testsupport::MakeFolder(earlier.PathOf("installed"));
    testsupport::MakeFolder(earlier.PathOf("installed\\deeper"));
    testsupport::PutFile(earlier.PathOf("installed\\deeper\\member.bin"), "member");
    testsupport::PutFile(earlier.PathOf("installed\\readonly.txt"), "read only");
    // Windows refuses a plain delete of a read-only file, so the removal has to cope with the
    // attribute for the tree to go.
    SetFileAttributesW(testsupport::Wide(earlier.PathOf("installed\\readonly.txt")).c_str(), FILE_ATTRIBUTE_READONLY);
    // Ageing comes last, because every entry made afterwards would give its folder a new time.
    EXPECT_TRUE(testsupport::AgeTree(RunPath(dir, earlier), hours));
    return RunPath(dir, earlier);
}

// Every file and folder of the tree that LeaveEarlierRun leaves, below the run's folder.
const char* const EarlierRunEntries[] = {
    "Temp",
    "Inst-Setup_Brivante12_Win64",
    "Inst-Setup_Brivante12_Win64\\Notes.txt",
    "Inst-Setup_Brivante12_Win64\\Setup.exe",
    "Inst-Setup_Brivante12_Win64\\installed",
    "Inst-Setup_Brivante12_Win64\\installed\\deeper",
    "Inst-Setup_Brivante12_Win64\\installed\\deeper\\member.bin",
    "Inst-Setup_Brivante12_Win64\\installed\\readonly.txt",
};

// Looks only for missing entries: additional ones go unnoticed, and so does changed content, which
// the caller checks for one file itself.
bool IsWhole(const std::string& tree) {
    for (const char* entry : EarlierRunEntries)
        if (!testsupport::EntryExists(tree + "\\" + entry)) return false;
    return true;
}

// A folder of the pattern's name made with `sddl` as its security (empty: the default).
void MakeFolderWith(const std::string& path, const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The conversion allocates the descriptor, which must live until CreateDirectoryW has used it
    // and is then released with LocalFree.
    if (sddl) ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr);
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    CreateDirectoryW(testsupport::Wide(path).c_str(), sddl ? &attributes : nullptr);
    if (descriptor) LocalFree(descriptor);
}

TEST(CleanUpEarlierRuns, RemovesEarlierRunsTreesAndNothingElse) {
    const testsupport::TTestBase dir("cleanup");
    const launcher::TBaseFolder base = dir.Open();
    // Two trees, so that a cleanup that stops after its first removal is noticed.
    const std::string first = LeaveEarlierRun(dir, base);
    const std::string second = LeaveEarlierRun(dir, base);
    // Not this program's: another name, no folder, other security (made
    // with the default one), a link of the pattern's name.
    testsupport::MakeFolder(dir / "Inst-Setup_Brivante12_Win64");
    // Prefix and 32 lower-case hexadecimal digits make this a valid run folder name; being a file
    // is what must save it.
    testsupport::PutFile(dir / "Inst-00000000000000000000000000000001", "a file");
    MakeFolderWith(dir / "Inst-00000000000000000000000000000002", nullptr);
    testsupport::PutFile(dir / "Inst-00000000000000000000000000000002\\kept.txt", "kept");
    testsupport::MakeFolder(dir / "linked");
    testsupport::PutFile(dir / "linked\\kept.txt", "kept");
    ASSERT_TRUE(testsupport::MakeFolderLink(dir / "Inst-00000000000000000000000000000003", dir / "linked"));
    testsupport::PutFile(dir / "unrelated.txt", "unrelated");

    // Made before the cleanup, as in a real run, and passed to it: this folder lies among the
    // others with a name of the same form and must survive.
    const launcher::TExtractionFolder own(base);
    launcher::CleanUpEarlierRuns(base, own);

    EXPECT_FALSE(testsupport::EntryExists(first));
    EXPECT_FALSE(testsupport::EntryExists(second));
    EXPECT_TRUE(testsupport::IsFolder(own.Path()));
    EXPECT_TRUE(testsupport::IsFolder(dir / "Inst-Setup_Brivante12_Win64"));
    EXPECT_EQ(testsupport::Content(dir / "Inst-00000000000000000000000000000001"), "a file");
    EXPECT_EQ(testsupport::Content(dir / "Inst-00000000000000000000000000000002\\kept.txt"), "kept");
    EXPECT_EQ(testsupport::Content(dir / "linked\\kept.txt"), "kept");
    // Reads the attributes of the link itself. The content check above would also pass if the link
    // had been removed and only its target were left.
    EXPECT_NE(testsupport::AttributesOf(dir / "Inst-00000000000000000000000000000003") & FILE_ATTRIBUTE_REPARSE_POINT,
              0u);
    EXPECT_EQ(testsupport::Content(dir / "unrelated.txt"), "unrelated");
    testsupport::RemoveFolderLink(dir / "Inst-00000000000000000000000000000003");
}

TEST(CleanUpEarlierRuns, AFolderOfTheFormForAnotherUserGoesOneWithAnotherFormStays) {
    const testsupport::TTestBase dir("cleanup-forms");
    const launcher::TBaseFolder base = dir.Open();
    const launcher::TExtractionFolder own(base);
    const std::wstring user = launcher::RunningUserSid();
    const std::wstring another = L"S-1-5-21-1-2-3-1001";
    // The first case names a user other than the running one and still has the accepted form. The
    // other three use the running user's own SID and change one thing each, so a refusal can be
    // put down to that one difference.
    const struct {
        const char* Name;
        std::wstring Sddl;
        bool Removed;
    } cases[] = {
        {"Inst-0000000000000000000000000000000a",
         L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;" + another + L")(A;OICI;0x1200a9;;;OW)", true},
        // Owned by the user (who may change its DACL), an entry more, not protected.
        {"Inst-0000000000000000000000000000000b",
         L"O:" + user + L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;" + user + L")(A;OICI;0x1200a9;;;OW)",
         false},
        {"Inst-0000000000000000000000000000000c",
         L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;" + user + L")(A;OICI;0x1200a9;;;OW)(A;OICI;FA;;;WD)",
         false},
        {"Inst-0000000000000000000000000000000d",
         L"O:BAD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;" + user + L")(A;OICI;0x1200a9;;;OW)", false},
    };
    if (testsupport::RunsUnderWine())
        GTEST_SKIP() << "Wine keeps no owners or DACLs of its own: every folder of these reads back alike; run on Windows";
    for (const auto& c : cases) {
        MakeFolderWith(dir / c.Name, c.Sddl.c_str());
        // A young folder would stay whatever its security is, and the three cases expected to stay
        // would then prove nothing.
        EXPECT_TRUE(testsupport::AgeTree(dir / c.Name, Aged));
    }
    launcher::CleanUpEarlierRuns(base, own);
    for (const auto& c : cases) EXPECT_EQ(testsupport::EntryExists(dir / c.Name), !c.Removed) << c.Name;
}

TEST(CleanUpEarlierRuns, AHeldTreeStaysAndALinkInsideGoesAsALink) {
    const testsupport::TTestBase dir("cleanup-held");
    const launcher::TBaseFolder base = dir.Open();
    const std::string held = LeaveEarlierRun(dir, base);
    // As a setup engine that still runs holds its folder.
    const HANDLE holder = CreateFileW(testsupport::Wide(held).c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    std::string linked;
    {
        // The inner block ends this object's hold on the tree, so that only the link inside is
        // left to make it special.
        const launcher::TExtractionFolder withLink(base);
        linked = RunPath(dir, withLink);
    }
    testsupport::MakeFolder(dir / "outside");
    testsupport::PutFile(dir / "outside\\precious.txt", "precious");
    // The link leads out of the tree: a removal that followed it would delete precious.txt.
    ASSERT_TRUE(testsupport::MakeFolderLink(linked + "\\Inst-Setup_Brivante12_Win64\\link", dir / "outside"));
    ASSERT_TRUE(testsupport::AgeTree(linked, Aged));

    const launcher::TExtractionFolder own(base);
    launcher::CleanUpEarlierRuns(base, own);
    CloseHandle(holder);

    // The deepest file is the telling one. A removal that works upwards from the leaves would have
    // deleted it before it failed at the held folder on top.
    EXPECT_TRUE(testsupport::EntryExists(held + "\\Inst-Setup_Brivante12_Win64\\installed\\deeper\\member.bin"));
    EXPECT_EQ(testsupport::Content(dir / "outside\\precious.txt"), "precious");
    if (testsupport::RunsUnderWine()) {
        // Wine opens what a Unix link names, so the link and its folders stay.
        EXPECT_TRUE(testsupport::EntryExists(linked + "\\Inst-Setup_Brivante12_Win64\\link"));
        testsupport::RemoveFolderLink(linked + "\\Inst-Setup_Brivante12_Win64\\link");
    } else {
        EXPECT_FALSE(testsupport::EntryExists(linked));
    }
}

TEST(CleanUpEarlierRuns, ARunRemovesABoundedNumberOfTreesAndTheNextOneTheRest) {
    const testsupport::TTestBase dir("cleanup-bounded");
    const launcher::TBaseFolder base = dir.Open();
    // Three more than one run may remove, so the first cleanup has to leave some behind.
    const std::size_t earlier = launcher::MaxFoldersPerRun + 3;
    for (std::size_t i = 0; i < earlier; ++i) {
        const launcher::TExtractionFolder left(base);
        EXPECT_TRUE(testsupport::AgeTree(RunPath(dir, left), Aged));
    }
    {
        const launcher::TExtractionFolder run(base);
        launcher::CleanUpEarlierRuns(base, run);
        // Three trees beyond the bound and the run's own folder remain, four entries in all.
        EXPECT_EQ(Names(dir.path()).size(), earlier - launcher::MaxFoldersPerRun + 1);
        // Aged so that the next run finds this tree as a leftover too; its hold ends with the
        // block.
        EXPECT_TRUE(testsupport::AgeTree(RunPath(dir, run), Aged));
    }
    const launcher::TExtractionFolder next(base);
    launcher::CleanUpEarlierRuns(base, next);
    // The second cleanup takes the three remaining trees and the first run's own one, and only its
    // own folder is left.
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{runtime::Utf8FromWide(next.RunFolderName())});
}

// All or nothing: an entry anywhere in the tree that another process has
// open, even sharing everything (a file a setup engine's helper reads, its
// working directory), leaves the whole tree; so does a tree that is too young
// or too large. The run's own folder (any age) goes at once.
TEST(RemoveTreeAllOrNothing, ATreeGoesWholeOrStaysWhole) {
    const testsupport::TTestBase dir("tree-removal");
    const launcher::TBaseFolder base = dir.Open();
    using launcher::TRequiredAge;
    const struct {
        const char* Case;
        // Lies on either side of the limit of 24 hours: 23 is too young when OlderThanADay is
        // asked, 25 is old enough.
        unsigned Hours;
        TRequiredAge Age;
        const char* Held;  // an entry held open while the tree is removed, or none
        // The limit counts the run's folder along with what is below it. The tree has 8 entries
        // below that folder, so a limit of 8 leaves it whole and a limit of 9 lets it go.
        std::size_t EntryLimit;
        bool Removed;
    } cases[] = {
        {"aged, nothing held", Aged, TRequiredAge::OlderThanADay, nullptr, launcher::MaxEntriesPerRun, true},
        {"a day less an hour old", 23, TRequiredAge::OlderThanADay, nullptr, launcher::MaxEntriesPerRun, false},
        {"new, any age asked", 0, TRequiredAge::Any, nullptr, launcher::MaxEntriesPerRun, true},
        {"a file held", Aged, TRequiredAge::OlderThanADay, "Inst-Setup_Brivante12_Win64\\installed\\deeper\\member.bin",
         launcher::MaxEntriesPerRun, false},
        {"a read-only file held", Aged, TRequiredAge::Any, "Inst-Setup_Brivante12_Win64\\installed\\readonly.txt",
         launcher::MaxEntriesPerRun, false},
        {"a folder held as a working directory", Aged, TRequiredAge::OlderThanADay,
         "Inst-Setup_Brivante12_Win64\\installed", launcher::MaxEntriesPerRun, false},
        {"the run's folder held", Aged, TRequiredAge::Any, "", launcher::MaxEntriesPerRun, false},
        {"one entry more than allowed", Aged, TRequiredAge::Any, nullptr, std::size(EarlierRunEntries), false},
        {"exactly as many as allowed", Aged, TRequiredAge::Any, nullptr, std::size(EarlierRunEntries) + 1, true},
    };
    for (const auto& c : cases) {
        // Every case gets a tree of its own. Those that stay are left in the base folder and do
        // not disturb later cases, because the removal is called for one name.
        const std::string tree = LeaveEarlierRun(dir, base, c.Hours);
        HANDLE holder = INVALID_HANDLE_VALUE;
        // Null means that nothing is held, while an empty string means the run's folder itself, so
        // the pointer is tested first and its first character after.
        if (c.Held)
            // Reading a file, or a folder as the working directory, as a process does.
            holder = CreateFileW(testsupport::Wide(*c.Held ? tree + "\\" + c.Held : tree).c_str(),
                                 FILE_READ_DATA | FILE_TRAVERSE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        // If the holder could not be opened, the cases expecting a refusal would no longer test a
        // held entry.
        EXPECT_EQ(holder != INVALID_HANDLE_VALUE, c.Held != nullptr) << c.Case;
        // The removal gets the name relative to the base folder's handle and the full path as
        // well; for C:\\t\\Inst-0a the name is Inst-0a.
        const std::string name = tree.substr(tree.find_last_of('\\') + 1);
        const std::size_t removed =
            launcher::RemoveTreeAllOrNothing(base.Get(), testsupport::Wide(name), tree, {c.Age, c.EntryLimit});
        if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
        if (c.Removed) {
            // The 8 listed entries and the run's folder, 9 in all, are reported as removed; a tree
            // that stays reports 0.
            EXPECT_EQ(removed, std::size(EarlierRunEntries) + 1) << c.Case;
            EXPECT_FALSE(testsupport::EntryExists(tree)) << c.Case;
        } else {
            EXPECT_EQ(removed, 0u) << c.Case;
            EXPECT_TRUE(IsWhole(tree)) << c.Case;
            EXPECT_EQ(testsupport::Content(tree + "\\Inst-Setup_Brivante12_Win64\\installed\\deeper\\member.bin"), "member")
                << c.Case;
        }
    }
}

// Names of the pattern that are files, other names of the prefix, and the
// folders of recent runs use up nothing that keeps an aged tree from going.
TEST(CleanUpEarlierRuns, PlantedNamesAndRecentRunsDoNotKeepAnAgedTreeFromGoing) {
    const testsupport::TTestBase dir("cleanup-planted");
    const launcher::TBaseFolder base = dir.Open();
    for (int i = 0; i < 16; ++i) {
        char name[64];
        // Pads to 32 lower-case hexadecimal digits, so 10 gives a name ending in 0a. These names
        // have the full form of a run folder and fail only by being files.
        std::snprintf(name, sizeof name, "Inst-%032x", i);
        testsupport::PutFile(dir / name, "planted");
    }
    // Shares the prefix but not the form. "!" sorts before the digits, so a listing ordered by
    // name brings these entries ahead of the run folders.
    for (int i = 0; i < 64; ++i) testsupport::PutFile(dir / ("Inst-!" + std::to_string(i)), "planted");
    // As many recent trees as one run may remove: if young trees counted towards that bound, the
    // aged one could be left out.
    for (std::size_t i = 0; i < launcher::MaxFoldersPerRun; ++i) LeaveEarlierRun(dir, base, 0);
    const std::string earlier = LeaveEarlierRun(dir, base);
    const launcher::TExtractionFolder own(base);
    launcher::CleanUpEarlierRuns(base, own);
    EXPECT_FALSE(testsupport::EntryExists(earlier));
    // The 16 and 64 planted files, the recent trees and the run's own folder stay; only the aged
    // tree is gone.
    EXPECT_EQ(Names(dir.path()).size(), 16u + 64u + launcher::MaxFoldersPerRun + 1u);
}

// An engine may make paths far longer than MAX_PATH: the tree still goes.
TEST(CleanUpEarlierRuns, ATreeDeeperThanMaxPathGoes) {
    const testsupport::TTestBase dir("cleanup-deep");
    const launcher::TBaseFolder base = dir.Open();
    std::string tree;
    {
        const launcher::TExtractionFolder earlier(base);
        tree = RunPath(dir, earlier);
        std::string path = earlier.Path();
        // Each round adds a backslash and 40 characters. A path of 100 characters thus passes 305
        // after five rounds and ends at 346 after six, well beyond the 260 of MAX_PATH.
        while (path.size() < 320) {
            path += "\\a-folder-name-of-forty-characters-------";
            ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + testsupport::Wide(path)).c_str(), nullptr)) << path.size();
        }
        const HANDLE file = CreateFileW((L"\\\\?\\" + testsupport::Wide(path + "\\member.bin")).c_str(), GENERIC_WRITE, 0,
                                        nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        // Has to be closed before the cleanup, since an entry that is still open keeps the whole
        // tree from going.
        CloseHandle(file);
    }
    ASSERT_TRUE(testsupport::AgeTree(tree, Aged));
    const launcher::TExtractionFolder own(base);
    launcher::CleanUpEarlierRuns(base, own);
    EXPECT_FALSE(testsupport::EntryExists(tree));
}

}  // namespace
