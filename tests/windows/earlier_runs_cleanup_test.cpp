#include "launcher/safe_extraction/earlier_runs_cleanup.h"

#include <gtest/gtest.h>
#include <sddl.h>
#include <windows.h>

#include <memory>

#include "folder_links.h"
#include "launcher/safe_extraction/security_descriptors.h"
#include "support/wide_paths.h"
#include "support/wine.h"
#include "test_base.h"

namespace {

using testsupport::Names;

std::string RunPath(const testsupport::TTestBase& dir, const launcher::TExtractionFolder& folder) {
    return dir / runtime::Utf8FromWide(folder.RunFolderName());
}

// An earlier run's tree, as a run and its engine leave it: the payload, a
// folder the engine wrote, a read-only file.
std::string LeaveEarlierRun(const testsupport::TTestBase& dir, const launcher::TBaseFolder& base) {
    const launcher::TExtractionFolder earlier(base);
    for (const char* name : {"Notes.txt", "Setup.exe"}) {
        const launcher::TOwnedHandle file = earlier.CreateFile(name);
        DWORD written = 0;
        WriteFile(file.Get(), name, 4, &written, nullptr);
    }
    testsupport::MakeFolder(earlier.PathOf("installed"));
    testsupport::MakeFolder(earlier.PathOf("installed\\deeper"));
    testsupport::PutFile(earlier.PathOf("installed\\deeper\\member.bin"), "member");
    testsupport::PutFile(earlier.PathOf("installed\\readonly.txt"), "read only");
    SetFileAttributesW(testsupport::Wide(earlier.PathOf("installed\\readonly.txt")).c_str(), FILE_ATTRIBUTE_READONLY);
    return RunPath(dir, earlier);
}

// A folder of the pattern's name made with `sddl` as its security (empty: the default).
void MakeFolderWith(const std::string& path, const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (sddl) ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr);
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    CreateDirectoryW(testsupport::Wide(path).c_str(), sddl ? &attributes : nullptr);
    if (descriptor) LocalFree(descriptor);
}

TEST(CleanUpEarlierRuns, RemovesEarlierRunsTreesAndNothingElse) {
    const testsupport::TTestBase dir("cleanup");
    const launcher::TBaseFolder base = dir.Open();
    const std::string first = LeaveEarlierRun(dir, base);
    const std::string second = LeaveEarlierRun(dir, base);
    // Not this program's: another name, no folder, other security (made
    // with the default one), a link of the pattern's name.
    testsupport::MakeFolder(dir / "Inst-Setup_Brivante12_Win64");
    testsupport::PutFile(dir / "Inst-00000000000000000000000000000001", "a file");
    MakeFolderWith(dir / "Inst-00000000000000000000000000000002", nullptr);
    testsupport::PutFile(dir / "Inst-00000000000000000000000000000002\\kept.txt", "kept");
    testsupport::MakeFolder(dir / "linked");
    testsupport::PutFile(dir / "linked\\kept.txt", "kept");
    ASSERT_TRUE(testsupport::MakeFolderLink(dir / "Inst-00000000000000000000000000000003", dir / "linked"));
    testsupport::PutFile(dir / "unrelated.txt", "unrelated");

    const launcher::TExtractionFolder own(base);
    launcher::CleanUpEarlierRuns(base, own);

    EXPECT_FALSE(testsupport::EntryExists(first));
    EXPECT_FALSE(testsupport::EntryExists(second));
    EXPECT_TRUE(testsupport::IsFolder(own.Path()));
    EXPECT_TRUE(testsupport::IsFolder(dir / "Inst-Setup_Brivante12_Win64"));
    EXPECT_EQ(testsupport::Content(dir / "Inst-00000000000000000000000000000001"), "a file");
    EXPECT_EQ(testsupport::Content(dir / "Inst-00000000000000000000000000000002\\kept.txt"), "kept");
    EXPECT_EQ(testsupport::Content(dir / "linked\\kept.txt"), "kept");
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
    for (const auto& c : cases) MakeFolderWith(dir / c.Name, c.Sddl.c_str());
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
        const launcher::TExtractionFolder withLink(base);
        linked = RunPath(dir, withLink);
    }
    testsupport::MakeFolder(dir / "outside");
    testsupport::PutFile(dir / "outside\\precious.txt", "precious");
    ASSERT_TRUE(testsupport::MakeFolderLink(linked + "\\Inst-Setup_Brivante12_Win64\\link", dir / "outside"));

    const launcher::TExtractionFolder own(base);
    launcher::CleanUpEarlierRuns(base, own);
    CloseHandle(holder);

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
    const std::size_t earlier = launcher::MaxFoldersPerRun + 3;
    for (std::size_t i = 0; i < earlier; ++i) const launcher::TExtractionFolder left(base);
    {
        const launcher::TExtractionFolder run(base);
        launcher::CleanUpEarlierRuns(base, run);
        EXPECT_EQ(Names(dir.path()).size(), earlier - launcher::MaxFoldersPerRun + 1);
    }
    const launcher::TExtractionFolder next(base);
    launcher::CleanUpEarlierRuns(base, next);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{runtime::Utf8FromWide(next.RunFolderName())});
}

}  // namespace
