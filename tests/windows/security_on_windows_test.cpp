// What Wine does not model: owners and DACLs read back. These run on Windows, elevated, as the bootstrapper does;
// under Wine, or without elevation, each says so and is skipped.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>
#include <windows.h>

#include <string>
#include <vector>

#include "launcher/engine_unpacking.h"
#include "launcher/safe_extraction/extraction_folder.h"
#include "launcher/safe_extraction/safety_error.h"
#include "lzh/compress/encoder.h"
#include "support/wide_paths.h"
#include "support/wine.h"
#include "test_base.h"

namespace {

using testsupport::TWideTempDir;

const std::string Administrators = "S-1-5-32-544";
constexpr DWORD FullControl = FILE_ALL_ACCESS;
// FILE_GENERIC_READ | FILE_GENERIC_EXECUTE: 0x120089 | 0x1200a0 = 0x1200a9, which holds no right
// to write, delete or change the DACL.
constexpr DWORD ReadAndExecute = 0x1200A9;
constexpr BYTE InheritedInside = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

// Asks the process token; a token that cannot be opened or queried counts as not elevated, so the
// tests are skipped rather than failed.
bool RunsElevated() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    const bool elevated = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
                          elevation.TokenIsElevated != 0;
    CloseHandle(token);
    return elevated;
}

// GTEST_SKIP returns from the function it stands in, so this has to be expanded in the test body
// itself, before anything is created; in a helper it would end just the helper. The caller
// supplies the last semicolon.
#define SKIP_WHERE_NOT_MEASURABLE()                                                                               \
    if (testsupport::RunsUnderWine())                                                                             \
        GTEST_SKIP() << "Wine keeps no owners or DACLs of its own and shares every handle's rights: run on Windows"; \
    if (!RunsElevated()) GTEST_SKIP() << "needs an elevated run, as the bootstrapper has: run from an administrator prompt"

// Gives "?" for a SID that cannot be converted, which matches no expected SID. The API allocates
// the text, so it is copied before LocalFree.
std::string SidText(PSID sid) {
    char* text = nullptr;
    if (!ConvertSidToStringSidA(sid, &text)) return "?";
    const std::string result = text;
    LocalFree(text);
    return result;
}

std::string RunningUserSid() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    DWORD size = 0;
    // With no buffer this call fails but stores the size needed, which the vector then gets.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    CloseHandle(token);
    // The SID pointer leads into buffer itself, so the text has to be made while buffer lives; the
    // token may be closed by then.
    return SidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
}

struct TAce {
    std::string Sid;
    DWORD Mask;
    BYTE Flags;
    bool operator==(const TAce& other) const { return Sid == other.Sid && Mask == other.Mask && Flags == other.Flags; }
};
// Owner and DACL in a form that outlives the descriptor. Entries counts ACEs of every type,
// Allowed holds only the access-allowed ones: four allowed and one denied give 4 in Allowed but 5
// in Entries, so comparing both shows up entries of other types.
struct TSecurity {
    std::string Owner;
    bool Protected = false;
    std::vector<TAce> Allowed;
    std::size_t Entries = 0;
};

// owner and dacl point into descriptor, so everything is copied out before the LocalFree at the
// end. If the read fails, the result keeps its defaults, and an empty Owner equals no expected
// SID.
TSecurity ReadBack(HANDLE entry) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    TSecurity security;
    if (GetSecurityInfo(entry, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                        nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return security;
    security.Owner = SidText(owner);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    security.Protected = (control & SE_DACL_PROTECTED) != 0;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) continue;
        ++security.Entries;
        if (static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        // The SID lies inside the ACE, beginning at SidStart, so that member's address serves as
        // the PSID.
        security.Allowed.push_back({SidText(&allowed->SidStart), allowed->Mask, allowed->Header.AceFlags});
    }
    LocalFree(descriptor);
    return security;
}

HANDLE OpenForReadingSecurity(const std::string& path) {
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS; READ_CONTROL is enough to
    // read owner and DACL.
    return CreateFileW(testsupport::Wide(path).c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::string OwnerOf(const std::string& path) {
    const HANDLE entry = OpenForReadingSecurity(path);
    const std::string owner = ReadBack(entry).Owner;
    CloseHandle(entry);
    return owner;
}

TEST(SecurityOnWindows, TheFolderAPayloadFileAndSetupExeAreOwnedByTheAdministrators) {
    SKIP_WHERE_NOT_MEASURABLE();
    const testsupport::TTestBase base("owners");
    const launcher::TExtractionFolder folder(base.Open());
    folder.CreateFile("brivante.ex_");
    const std::vector<std::uint8_t> engine =
        lzh::EncodeLzh(reinterpret_cast<const std::uint8_t*>("MZ engine"), 9, lzh::TParseMode::Greedy);
    {
        // The block ends the life of packed before UnpackSetupEngine runs on the folder.
        const launcher::TOwnedHandle packed = folder.CreateFile("Setup.ex_");
        DWORD written = 0;
        WriteFile(packed.Get(), engine.data(), static_cast<DWORD>(engine.size()), &written, nullptr);
    }
    launcher::UnpackSetupEngine(folder);
    for (const std::string& path : {folder.Path(), folder.PathOf("brivante.ex_"), folder.PathOf("Setup.exe")})
        EXPECT_EQ(OwnerOf(path), Administrators) << path;
}

TEST(SecurityOnWindows, BothFoldersHaveAProtectedDaclWithTheNamedEntriesOnly) {
    SKIP_WHERE_NOT_MEASURABLE();
    const testsupport::TTestBase base("dacl");
    const launcher::TExtractionFolder folder(base.Open());
    // Vector equality makes the order count too. S-1-3-4 is Owner Rights: its entry replaces the
    // right to change the DACL that an owner otherwise has implicitly.
    const std::vector<TAce> expected = {{"S-1-5-18", FullControl, InheritedInside},
                                        {Administrators, FullControl, InheritedInside},
                                        {RunningUserSid(), ReadAndExecute, InheritedInside},
                                        {"S-1-3-4", ReadAndExecute, InheritedInside}};
    for (const std::string& path : {base / runtime::Utf8FromWide(folder.RunFolderName()), folder.Path()}) {
        const HANDLE entry = OpenForReadingSecurity(path);
        const TSecurity security = ReadBack(entry);
        CloseHandle(entry);
        EXPECT_TRUE(security.Protected) << path;
        EXPECT_EQ(security.Owner, Administrators) << path;
        EXPECT_EQ(security.Allowed, expected) << path;
        EXPECT_EQ(security.Entries, expected.size()) << path;
    }
}

// A base folder that the (unelevated) user owns could have its DACL changed
// by the user: refused. The machine's own is owned by the system.
TEST(SecurityOnWindows, OnlyABaseOwnedByTheSystemIsAccepted) {
    SKIP_WHERE_NOT_MEASURABLE();
    const TWideTempDir userOwned("user-owned");
    PSECURITY_DESCRIPTOR owner = nullptr;
    // The SDDL names an owner and no DACL, and only the owner is set from it, so the folder's DACL
    // entries are not replaced.
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(("O:" + RunningUserSid()).c_str(), SDDL_REVISION_1,
                                                                     &owner, nullptr));
    SetFileSecurityW(testsupport::Wide(userOwned.path()).c_str(), OWNER_SECURITY_INFORMATION, owner);
    LocalFree(owner);
    // Stops the test if the owner did not change, since the refusal expected next would then prove
    // nothing about a folder owned by the user.
    ASSERT_EQ(OwnerOf(userOwned.path()), RunningUserSid());
    EXPECT_THROW(launcher::TBaseFolder{userOwned.path()}, launcher::EUnsafeExtractionError);
    const launcher::TBaseFolder machine;
    const std::string machineOwner = OwnerOf(machine.Path());
    // SYSTEM, the Administrators or TrustedInstaller, in this order.
    EXPECT_TRUE(machineOwner == "S-1-5-18" || machineOwner == Administrators ||
                machineOwner == "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464")
        << machineOwner;
}

// A base whose DACL lets unelevated principals remove or rename it or its
// entries, or take its control, is refused with the folder and the reason;
// the machine's own form is accepted.
TEST(SecurityOnWindows, ABaseThatGrantsUnelevatedControlIsRefused) {
    SKIP_WHERE_NOT_MEASURABLE();
    const std::wstring temp = testsupport::TempLikeSddl;
    const struct {
        const char* Case;
        // TempLikeSddl ends with its DACL, so an ACE string appended to it becomes a further
        // entry. WD means WRITE_DAC in the rights field but Everyone in the last field; 0x1200ef
        // includes FILE_DELETE_CHILD (0x40).
        std::wstring Grant;  // added to the machine-like DACL
        const char* Reason;  // in the message; null: accepted
    } cases[] = {
        {"as the machine's", L"", nullptr},
        {"users may delete it", L"(A;;SD;;;BU)", "l\u00f6schen oder umzubenennen"},
        {"users may delete entries", L"(A;;0x1200ef;;;BU)", "Eintr\u00e4ge darin zu l\u00f6schen"},
        {"users may change the DACL", L"(A;;WD;;;BU)", "Zugriffsrechte"},
        {"users may change the owner", L"(A;;WO;;;BU)", "Besitzer"},
        {"everyone has full control", L"(A;;FA;;;WD)", "l\u00f6schen oder umzubenennen"},
        {"everyone has generic all", L"(A;;GA;;;WD)", "Besitzer"},
        {"full control for what users create inside only", L"(A;OICIIO;FA;;;BU)", nullptr},
    };
    for (const auto& c : cases) {
        const TWideTempDir base("base-dacl");
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW((temp + c.Grant).c_str(), SDDL_REVISION_1,
                                                                         &descriptor, nullptr))
            << c.Case;
        // The owner is set along with the DACL because a base owned by the user is refused for
        // that alone, which would hide what the DACL does.
        ASSERT_TRUE(SetFileSecurityW(testsupport::Wide(base.path()).c_str(),
                                     OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, descriptor))
            << c.Case;
        LocalFree(descriptor);
        std::string message;
        try {
            // Only the constructor is under test: message stays empty if it throws nothing, and an
            // exception of an unrelated type is not caught here and fails the test.
            const launcher::TBaseFolder opened(base.path());
        } catch (const launcher::EUnsafeExtractionError& error) {
            message = error.what();
        }
        if (!c.Reason) {
            EXPECT_EQ(message, "") << c.Case;
        } else {
            EXPECT_NE(message.find(base.path()), std::string::npos) << c.Case << ": " << message;
            EXPECT_NE(message.find(c.Reason), std::string::npos) << c.Case << ": " << message;
        }
    }
}

}  // namespace
