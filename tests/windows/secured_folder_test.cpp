/*
 * Checks the protection and the hold that TSecuredFolder puts on a folder. ReadBack fetches owner
 * and allow entries from the disk as text SIDs, and ExpectOnlySystemAndAdministratorsWrite judges
 * them against the accounts from MayWrite. The same check runs on the folder and on a file created
 * inside it, so inherited protection is covered as well. The other tests try to rename or remove a
 * held folder and put a file where the folder should go.
 */
#include "launcher/secured_folder.h"

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/file_stream.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/wine.h"

namespace {

using testsupport::TTempDir;

// Any right that lets its holder change the folder, its entries or its protection.
constexpr DWORD WriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                              FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
constexpr DWORD ReadAndExecute = 0x1200A9;

struct TAce {
    std::string Sid;
    DWORD Mask;
};
struct TProtection {
    std::string Owner;
    std::vector<TAce> Allowed;
};

std::string SidText(PSID sid) {
    char* text = nullptr;
    // The placeholder equals no real SID, so a failed conversion fails the owner check instead of
    // passing unnoticed.
    if (!ConvertSidToStringSidA(sid, &text)) return "?";
    const std::string result = text;
    LocalFree(text);
    return result;
}

// When the query fails, the result has an empty owner and no entries, which the caller's
// expectations reject.
TProtection ReadBack(const std::string& path) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    TProtection protection;
    if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &owner, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return protection;
    // Owner and dacl point into the descriptor, so the SIDs are turned into text before LocalFree.
    protection.Owner = SidText(owner);
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        // Only allow entries are collected; deny entries are passed over, so the check judges what
        // is granted.
        if (GetAce(dacl, i, &ace) && static_cast<ACE_HEADER*>(ace)->AceType == ACCESS_ALLOWED_ACE_TYPE) {
            auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
            protection.Allowed.push_back({SidText(&allowed->SidStart), allowed->Mask});
        }
    }
    LocalFree(descriptor);
    return protection;
}

std::string UserSid() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    // Holds the TOKEN_USER and also the SID it points to, so the SID must be converted before this
    // function returns.
    BYTE buffer[256] = {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    CloseHandle(token);
    return SidText(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
}

// Well-known SIDs are the same on every Windows installation, while the account names depend on
// the language.
const std::string System = "S-1-5-18";
const std::string Administrators = "S-1-5-32-544";

// Wine has one account for everything: it stores the Administrators as the user.
std::vector<std::string> MayWrite() {
    if (testsupport::RunsUnderWine()) return {System, Administrators, UserSid()};
    return {System, Administrators};
}

bool IsOneOf(const std::string& sid, const std::vector<std::string>& sids) {
    for (const std::string& candidate : sids)
        if (sid == candidate) return true;
    return false;
}

// Fails if the owner or the holder of any write right is not in MayWrite. It also wants full
// control for System and read access for the current user, so a folder locked against everyone
// does not pass.
void ExpectOnlySystemAndAdministratorsWrite(const std::string& path) {
    const TProtection protection = ReadBack(path);
    EXPECT_TRUE(IsOneOf(protection.Owner, MayWrite())) << path << " owner " << protection.Owner;
    bool systemHasFullControl = false;
    bool userCanRead = false;
    for (const TAce& ace : protection.Allowed) {
        // One bit in common is enough: an entry that grants only DELETE already counts as writing.
        if (ace.Mask & WriteRights) {
            EXPECT_TRUE(IsOneOf(ace.Sid, MayWrite())) << path << " writable by " << ace.Sid;
        }
        // Here all bits must be present in a single entry; rights split over two entries for the
        // same SID would not count.
        if (ace.Sid == System && (ace.Mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS) systemHasFullControl = true;
        // Looks for an entry with the user's own SID; access through a group would not satisfy it.
        if (ace.Sid == UserSid() && (ace.Mask & ReadAndExecute) == ReadAndExecute) userCanRead = true;
    }
    EXPECT_TRUE(systemHasFullControl) << path;
    EXPECT_TRUE(userCanRead) << path;
}

// Wine stores no ACLs: it builds the readback from the Unix owner and mode
// bits, so there the check shows little more than that the calls succeed.
TEST(TSecuredFolder, OnlySystemAndAdministratorsCanWriteTheFolderOrWhatIsCreatedInside) {
    const TTempDir dir;
    const struct {
        const char* Name;
        bool Existing;
    } cases[] = {{"fresh", false}, {"existing", true}};
    for (const auto& c : cases) {
        const std::string folder = dir / c.Name;
        // This folder starts with the protection it inherits from the temporary folder, so the
        // test shows that TSecuredFolder replaces it and does not just protect new folders.
        if (c.Existing) CreateDirectoryA(folder.c_str(), nullptr);
        const launcher::TSecuredFolder secured(folder);
        ASSERT_TRUE(secured.IsHeld()) << c.Name;
        { runtime::TFileStream inside(folder + "\\inside.bin"); }
        ExpectOnlySystemAndAdministratorsWrite(folder);
        ExpectOnlySystemAndAdministratorsWrite(folder + "\\inside.bin");
    }
}

TEST(TSecuredFolder, NobodyCanRenameOrRemoveTheFolderWhileItIsHeld) {
    const TTempDir dir;
    const std::string folder = dir / "held";
    const std::string renamed = dir / "renamed";
    {
        const launcher::TSecuredFolder secured(folder);
        EXPECT_FALSE(MoveFileExA(folder.c_str(), renamed.c_str(), 0));
        EXPECT_FALSE(RemoveDirectoryA(folder.c_str()));
    }
    // The same rename works after the object is destroyed, so the refusals above came from the
    // hold and not from the folder's protection.
    EXPECT_TRUE(MoveFileExA(folder.c_str(), renamed.c_str(), 0));
}

TEST(TSecuredFolder, AFileInTheWayIsLeftAndNoFolderIsHeld) {
    const TTempDir dir;
    const std::string blocker = dir / "blocker";
    testsupport::WriteFile(blocker, testsupport::Text("x"));
    const launcher::TSecuredFolder secured(blocker);
    // The constructor does not throw in this case, so callers have to ask IsHeld before they use
    // the folder.
    EXPECT_FALSE(secured.IsHeld());
    EXPECT_EQ(testsupport::ReadFile(blocker), testsupport::Text("x"));
}

}  // namespace
